// The browser screen in a real browser: morvel-host ui on the built-in board with copies of the
// sample projects, driven by headless Chromium as a person would drive it.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdtempSync, cpSync, mkdirSync, rmSync, existsSync, readFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import http from 'node:http';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const host = process.env.MORVEL_HOST_EXE;
const shots = process.env.MORVEL_SCREENSHOTS || path.join(tmpdir(), 'morvel-screenshots');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

let playwright = null;
try {
  playwright = require('playwright-core');
} catch {
  // Reported as a skip below.
}

let serverProcess;
let address;
let work;
let browser;
let why = '';

function waitForAddress(child) {
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the host printed no address:\n' + out)), 30000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/Open (http:\/\/\S+) in a browser/);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`the host ended (${code}):\n` + out)));
  });
}

// A raw request, so that the test sets Host and Origin as another site would.
function request(url, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, {headers}, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on('error', reject);
    req.end();
  });
}

before(async () => {
  if (!host) throw new Error('MORVEL_HOST_EXE names no host program');
  if (!playwright) {
    why = 'playwright-core is not installed (./bootstrap runs npm ci in tests/browser)';
    return;
  }
  if (!existsSync(chromiumPath)) {
    why = `no Chromium at ${chromiumPath} (./bootstrap installs Debian's chromium)`;
    return;
  }
  work = mkdtempSync(path.join(tmpdir(), 'morvel-ui-test-'));
  cpSync(path.join(path.dirname(host), 'Examples', 'Counter'), path.join(work, 'Counter'),
    {recursive: true});
  serverProcess = spawn(host, ['ui', '--port', '0', '--for', '300',
    '--project', path.join(work, 'Counter', 'Counter.PrjFpg'),
    '--project', path.join(work, 'Counter', 'CounterBoard.PrjPcb')],
  {stdio: ['ignore', 'pipe', 'inherit']});
  address = await waitForAddress(serverProcess);
  try {
    browser = await playwright.chromium.launch({
      executablePath: chromiumPath,
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  } catch (e) {
    why = 'Chromium cannot start here: ' + String(e.message).split('\n')[0];
  }
  mkdirSync(shots, {recursive: true});
});

after(async () => {
  if (browser) await browser.close();
  if (serverProcess && serverProcess.exitCode === null) {
    serverProcess.kill('SIGTERM');
    await new Promise((resolve) => serverProcess.on('exit', resolve));
  }
  if (work) rmSync(work, {recursive: true, force: true});
});

function strip(page, index) {
  return page.locator(`.win[data-caption="  JTAG Index: ${index}"]`);
}

test('the page shows both devices\' strips and refuses requests without its token or from another site', async (t) => {
  if (why) return t.skip(why);
  const page = await browser.newPage({viewport: {width: 1600, height: 900}});
  await page.goto(address);
  await strip(page, 0).waitFor();
  await strip(page, 1).waitFor();
  await assert.doesNotReject(strip(page, 0).locator('button', {hasText: 'Compile & Download'}).waitFor());
  await page.locator('.role-rack').screenshot({path: path.join(shots, 'rack.png')});

  const url = new URL(address);
  const port = url.port;
  assert.equal(await request(`http://127.0.0.1:${port}/`), 403, 'no token');
  assert.equal(await request(address, {Origin: 'http://attacker.example'}), 403, 'another site');
  assert.equal(await request(address, {Host: `rebound.example:${port}`}), 403, 'a rebound name');
  assert.equal(await request(address), 200);
  await page.close();
});

test('Compile & Download streams the build into the run display and lights the Programmed lamp', async (t) => {
  if (why) return t.skip(why);
  const page = await browser.newPage({viewport: {width: 1600, height: 900}});
  await page.goto(address);
  const first = strip(page, 0);
  const flow = page.locator('.win[data-name="FlowPanel"]');
  await first.waitFor();
  await flow.waitFor();
  await first.locator('button', {hasText: 'Compile & Download'}).click();
  // The tool's lines arrive while the build still runs.
  const result = flow.locator('.win[data-name="Label_Result"]');
  await flow.locator('.win[data-name="List_Run"] tr', {hasText: 'quartus_map'}).first()
    .waitFor({timeout: 60000});
  assert.match(await result.innerText(), /running/);
  await flow.locator('.win[data-name="Button_Stop"] button:enabled').waitFor();
  await first.locator('.win[data-name="CheckBox_LEDProgrammed"][data-lit="true"]')
    .waitFor({timeout: 120000});
  await first.locator('.win[data-name="Label_Status"]', {hasText: 'Counter.PrjFpg / Board'})
    .waitFor({timeout: 10000});
  await result.locator('text=Result: Success').waitFor({timeout: 10000});
  assert.match(await flow.locator('.win[data-name="Label_Counts"]').innerText(),
    /^\d+ errors?, \d+ warnings?$/);
  await flow.locator('.win[data-name="List_Stages"] tr', {hasText: 'Up to date'}).first().waitFor();
  assert.ok(await page.locator('.win[data-name="Memo_Output"] pre').innerText() !== '');
  await page.close();
});

// A new page with the pins panel of chain position 0 open, as "JTAG Viewer Panel" opens it.
async function openPinsPanel() {
  const page = await browser.newPage({viewport: {width: 1600, height: 1000}});
  await page.goto(address);
  const first = strip(page, 0);
  await first.waitFor();
  await first.locator('button', {hasText: 'JTAG Viewer Panel'}).click();
  const panel = page.locator('.win[data-cls="THardDevicePinsPanel"]:visible').first();
  await panel.waitFor();
  return {page, panel};
}

test('the pins panel shows the LED rows changing with live update on', async (t) => {
  if (why) return t.skip(why);
  const {page, panel} = await openPinsPanel();
  const live = panel.locator('.win[data-name="CheckBox_ScanPins"] input');
  await live.click();
  await panel.locator('.win[data-name="CheckBox_ScanPins"] input:checked').waitFor();
  const ledRows = panel.locator('tr', {hasText: 'led('});
  await ledRows.first().waitFor();
  assert.equal(await ledRows.count(), 4);
  const values = async () =>
    (await ledRows.locator('svg.pinvalue').evaluateAll((els) => els.map((e) => e.dataset.value))).join(',');
  const seen = new Set([await values()]);
  for (let i = 0; i < 20 && seen.size < 2; ++i) {
    await page.waitForTimeout(250);
    seen.add(await values());
  }
  assert.ok(seen.size >= 2, 'the LED values changed: ' + [...seen].join(' / '));
  // The splitter beside the pin list, dragged, widens it.
  const list = panel.locator('.win[data-name="Panel_Pins"]');
  const splitter = panel.locator('.win[data-name="Splitter_Vertical"]');
  await splitter.scrollIntoViewIfNeeded();
  const before = (await list.boundingBox()).width;
  const grip = await splitter.boundingBox();
  await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
  await page.mouse.down();
  await page.mouse.move(grip.x + grip.width / 2 + 40, grip.y + grip.height / 2, {steps: 4});
  await page.mouse.up();
  for (let i = 0; i < 200 && (await list.boundingBox()).width === before; ++i)
    await page.waitForTimeout(50);
  assert.equal((await list.boundingBox()).width, before + 40);
  // A picture of a panel that changes 25 times a second never settles: stop the scan first,
  // and take the panel's area of the page rather than wait for the element to hold still.
  await live.click();
  await panel.locator('.win[data-name="CheckBox_ScanPins"] input:not(:checked)').waitFor();
  await page.screenshot({path: path.join(shots, 'pins-panel.png'), clip: await panel.boundingBox()});
  await page.close();
});

test('a click on an LED ball of the footprint selects its row in the pins panel and its pin in the symbol', async (t) => {
  if (why) return t.skip(why);
  const {page, panel} = await openPinsPanel();
  const footprint = page.locator('.win.role-footprint:visible svg.footprint');
  const symbol = page.locator('.win.role-symbol:visible svg.symbol');
  await footprint.waitFor();
  await symbol.waitFor();
  // The LED's pin in the symbol carries the design's port name.
  const pin = symbol.locator('g.pin.renamed[data-pin="AM31"]');
  await pin.waitFor();
  assert.match(await pin.locator('text.name').textContent(), /^led\(\d\)$/);
  await footprint.locator('circle.ball[data-pin="AM31"]').dispatchEvent('click');
  await panel.locator('tr.selected', {hasText: 'AM31'}).waitFor();
  await footprint.locator('circle.ball.selected[data-pin="AM31"]').waitFor();
  await symbol.locator('g.pin.selected[data-pin="AM31"]').waitFor();
  assert.equal(await panel.locator('tr.selected').count(), 1, 'the one row the click chose');
  // High pins are drawn in the host's colour once the scan runs: the released reset button.
  await panel.locator('.win[data-name="CheckBox_ScanPins"] input').click();
  await footprint.locator('circle.ball.high[data-pin="L27"]').waitFor();
  await panel.locator('.win[data-name="CheckBox_ScanPins"] input').click();
  await panel.locator('.win[data-name="CheckBox_ScanPins"] input:not(:checked)').waitFor();
  for (const name of ['symbol', 'footprint'])
    await page.locator(`.win.role-${name}:visible`).screenshot({path: path.join(shots, name + '.png')});
  await page.close();
});

test('Choose & Download browses the project\'s folder in the file chooser and programs the file picked', async (t) => {
  if (why) return t.skip(why);
  const page = await browser.newPage({viewport: {width: 1600, height: 1000}});
  await page.goto(address);
  const first = strip(page, 0);
  await first.locator('button', {hasText: 'Choose & Download'}).click();
  const chooser = page.locator('.win.floating.modal[data-name="FileChooser"]');
  await chooser.waitFor();
  const list = chooser.locator('.win[data-name="List_Files"]');
  const folder = chooser.locator('.win[data-name="Label_Folder"]');
  const up = chooser.locator('.win[data-name="Button_Up"] button');
  // It starts where the project's file is, shows programming files only, and goes no higher
  // than the project's folder.
  await folder.locator('text=Counter/Output').waitFor();
  await list.locator('tr', {hasText: 'counter.rbf'}).waitFor();
  assert.equal(await list.locator('tr', {hasText: 'counter.qsf'}).count(), 0);
  await up.click();
  await folder.locator('text=/^Counter$/').waitFor();
  await list.locator('tr', {hasText: 'Output'}).waitFor();
  assert.equal(await list.locator('tr', {hasText: 'counter.vhd'}).count(), 0);
  await up.click();
  await page.waitForTimeout(300);
  assert.equal(await folder.innerText(), 'Counter');
  await list.locator('tr', {hasText: 'Output'}).click();
  await chooser.locator('.win[data-name="Button_Open"] button').click();
  await list.locator('tr', {hasText: 'counter.rbf'}).click();
  await chooser.locator('.win[data-name="Button_Open"] button').click();
  await chooser.waitFor({state: 'detached'});
  // The host tells of the programming in a message dialog a person closes.
  const told = page.locator('.win.floating.modal[data-name="MessageDialog"]');
  await told.waitFor({timeout: 60000});
  assert.match(await told.locator('.win[data-name="Label_Text"]').innerText(), /Programmed/);
  await told.locator('.win[data-name="Button_OK"] button').click();
  await told.waitFor({state: 'detached'});
  await first.locator('.win[data-name="CheckBox_LEDProgrammed"][data-lit="true"]').waitFor();
  await page.close();
});

// An input as the page sends it, from the page itself (same origin, with the token).
function postInput(page, body) {
  return page.evaluate(async (text) => {
    const token = document.querySelector('meta[name="morvel-token"]').content;
    const r = await fetch('/input?token=' + encodeURIComponent(token), {
      method: 'POST', headers: {'Content-Type': 'application/json'}, body: text});
    return r.status;
  }, typeof body === 'string' ? body : JSON.stringify(body));
}

test('the options dialog opened from the flow panel takes an edit and OK writes it to the project', async (t) => {
  if (why) return t.skip(why);
  const page = await browser.newPage({viewport: {width: 1600, height: 1000}});
  await page.goto(address);
  const flow = page.locator('.win[data-name="FlowPanel"]');
  await flow.locator('.win[data-name="List_Stages"] tr', {hasText: 'Translate Design'}).click();
  await flow.locator('.win[data-name="Button_Run"] button:enabled').waitFor();
  await flow.locator('.win[data-name="Button_Options"] button:enabled').click();
  const dialog = page.locator('.win.floating.modal[data-cls="TFPGAOptionsForm"]');
  await dialog.waitFor();
  assert.equal(await dialog.getAttribute('data-caption'), 'Options for Translate Design');
  const seed = dialog.locator('table.inspector tr', {hasText: 'Fitter Seed'}).locator('input');
  await seed.fill('7');
  await seed.press('Tab');
  await dialog.locator('table.inspector tr.changed', {hasText: 'Fitter Seed'}).waitFor();
  const box = await dialog.boundingBox();
  // The caption bar sits above the dialog's client area.
  await page.screenshot({path: path.join(shots, 'options-dialog.png'),
    clip: {x: box.x, y: box.y - 22, width: box.width, height: box.height + 22}});
  const id = await dialog.getAttribute('data-id');
  await dialog.locator('.win[data-name="Button_OK"] button').click();
  await dialog.waitFor({state: 'detached'});
  const file = path.join(work, 'Counter', 'Counter.PrjFpg');
  const section = /\[Options:Translate Design[^\]]*\][^[]*Fitter Seed=7\r?\n/;
  for (let i = 0; i < 50 && !section.test(readFileSync(file, 'utf8')); ++i) await page.waitForTimeout(100);
  assert.match(readFileSync(file, 'utf8'), section);
  assert.equal(await postInput(page, {window: id, input: {action: 'click'}}), 404,
    'a window of a closed dialog');
  await page.close();
});

test('an input naming no window on the screen or a malformed body is refused', async (t) => {
  if (why) return t.skip(why);
  const page = await browser.newPage();
  await page.goto(address);
  await strip(page, 0).waitFor();
  const cases = [
    [{window: '999999999', input: {action: 'click'}}, 404],
    [{window: '../0', input: {action: 'click'}}, 404],
    ['{"window": "1", "input": ', 400],
    [{window: 1, input: {action: 'click'}}, 400],
    [{window: '1'}, 400],
    [{window: '1', input: {text: 'no action'}}, 400],
    ['x'.repeat(70000), 413],
  ];
  for (const [body, status] of cases)
    assert.equal(await postInput(page, body), status, JSON.stringify(body).slice(0, 60));
  await page.close();
});
