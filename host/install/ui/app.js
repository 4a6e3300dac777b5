// The browser screen: draws the host's windows from what the host pushes and sends back what a
// person does as input messages. It holds no logic of the host or the plug-in: every window is
// drawn from its class, text, state, bounds and description alone.
'use strict';

const token = document.querySelector('meta[name="morvel-token"]').content;
const screenEl = document.getElementById('screen');
const linkEl = document.getElementById('link');
const windows = new Map(); // id -> window as pushed
const elements = new Map(); // id -> {el, body, kids}

function send(id, input) {
  return fetch('/input?token=' + encodeURIComponent(token), {
    method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({window: id, input}),
  }).then((r) => {
    if (!r.ok) r.text().then((t) => status('input refused: ' + t.trim()));
  });
}

function status(text) {
  linkEl.textContent = text;
}

function h(tag, attrs, ...children) {
  const el = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs || {})) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'class') el.className = v;
    else if (k.startsWith('on')) el.addEventListener(k.slice(2), v);
    // The page's policy refuses style attributes; styles set through the object model hold.
    else if (k === 'style') el.style.cssText = v;
    else el.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children) if (c !== null && c !== undefined) el.append(c);
  return el;
}

const SVG = 'http://www.w3.org/2000/svg';
function svg(tag, attrs, ...children) {
  const el = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs || {})) el.setAttribute(k, v);
  for (const c of children) el.append(c);
  return el;
}

// A pin value as the pin list draws it: 0 low, 1 high, anything else toggling.
function valueImage(text) {
  const kind = text === '0' ? 'low' : text === '1' ? 'high' : /toggl|^2$/i.test(text) ? 'toggle' : '';
  if (!kind) return document.createTextNode(text);
  const pic = svg('svg', {class: 'pinvalue ' + kind, width: 14, height: 14, viewBox: '0 0 14 14',
    'data-value': kind});
  pic.append(svg('rect', {x: 1, y: 1, width: 12, height: 12, rx: 2}));
  if (kind === 'toggle') pic.append(svg('path', {d: 'M2 10 L5 10 L5 4 L9 4 L9 10 L12 10'}));
  else pic.append(svg('text', {x: 7, y: 11, 'text-anchor': 'middle'}, kind === 'high' ? '1' : '0'));
  return pic;
}

function lamp(on) {
  const pic = svg('svg', {class: 'lamp ' + (on ? 'on' : 'off'), width: 14, height: 14,
    viewBox: '0 0 14 14'});
  pic.append(svg('circle', {cx: 7, cy: 7, r: 5.5}));
  return pic;
}

function treeList(w) {
  const d = w.d;
  const columns = shownColumns(d);
  const table = h('table', {class: 'tree'});
  const head = h('thead');
  if (Array.isArray(d.bands) && d.bands.length) {
    const row = h('tr', {class: 'bands'});
    let band = -1;
    let cell = null;
    for (const c of columns) {
      const b = c.band ?? 0;
      if (b !== band) {
        band = b;
        cell = h('th', {colspan: 0}, (d.bands[b] && (d.bands[b].caption ?? d.bands[b])) || '');
        cell.colSpan = 0;
        row.append(cell);
      }
      cell.colSpan += 1;
    }
    head.append(row);
  }
  const caps = h('tr');
  for (const c of columns)
    caps.append(h('th', {onclick: () => send(w.id, {action: 'sort', index: c.index}),
      style: c.width ? `min-width:${c.width}px` : null}, c.caption ?? ''));
  head.append(caps);
  table.append(head);
  const body = h('tbody');
  for (const n of d.nodes || []) body.append(treeRow(w, columns, n));
  table.append(body);
  return table;
}

function shownColumns(d) {
  return (d.columns || []).map((c, i) => ({...c, index: i})).filter((c) => c.visible !== false);
}

function treeRow(w, columns, n) {
  const path = n.path || [];
  const tr = h('tr', {class: [n.selected ? 'selected' : '', n.grey ? 'grey' : ''].join(' '),
    'data-path': path.join('.')});
  (n.cells || []).forEach((text, i) => {
    const c = columns[i] || {};
    const td = h('td');
    if (i === 0) {
      td.style.paddingLeft = (4 + 14 * (n.level || 0)) + 'px';
      if (n.children)
        td.append(h('span', {class: 'expander', onclick: (e) => {
          e.stopPropagation();
          send(w.id, {action: 'toggle', path});
        }}, n.expanded ? '▾' : '▸'));
    }
    if (c.kind === 'check') {
      const box = h('input', {type: 'checkbox', disabled: text !== 'True' && text !== 'False'});
      box.checked = text === 'True';
      box.addEventListener('click', (e) => {
        e.stopPropagation();
        e.preventDefault();
        send(w.id, {action: 'check', path, index: c.index});
      });
      td.append(box);
    } else if (c.kind === 'image') {
      td.append(valueImage(String(text)));
    } else {
      td.append(String(text));
    }
    tr.append(td);
  });
  tr.addEventListener('click', (e) => send(w.id, {action: 'select', path,
    shift: e.ctrlKey ? ['ctrl'] : e.shiftKey ? ['shift'] : []}));
  return tr;
}

// A tree list whose patch changed only some rows, as many as it had: those rows are drawn anew
// and the rest stay, so that a live scan of two thousand pins costs the page a few rows.
function patchRows(w, e, patch) {
  if (!patch || (w.d.role !== 'treelist') || Object.keys(patch.set || {}).length ||
      (patch.drop || []).length) return false;
  const keys = Object.keys(patch.arrays || {});
  const nodes = (patch.arrays || {}).nodes;
  const tbody = e.body.querySelector('tbody');
  if (keys.length !== 1 || !nodes || !tbody || tbody.children.length !== nodes.len) return false;
  const columns = shownColumns(w.d);
  for (const i of Object.keys(nodes.at || {}))
    tbody.children[Number(i)].replaceWith(treeRow(w, columns, w.d.nodes[Number(i)]));
  return true;
}

// Symbols and footprints, drawn from their pins or balls; the marks ('.' plain, 'h'
// highlighted, 's' selected, 'b' both, '-' not shown, one a pin) and the new names are put on
// the drawn shapes, so that a scan that moves a few pins redraws no shape.
const SHAPES = ['role', 'drawn', 'pins', 'balls', 'grid', 'pin1'];

function marksOf(d) {
  return (d.marks || []).join('');
}

function pick(w, number, e) {
  send(w.id, {action: 'click', text: number, shift: e.ctrlKey ? ['ctrl'] : []});
}

function symbolView(w, shapes) {
  const d = w.d;
  const pins = d.pins || [];
  const half = Math.ceil(pins.length / 2);
  const pitch = 12;
  const width = 180;
  const height = Math.max(half, 1) * pitch + 28;
  const pic = svg('svg', {class: 'symbol', viewBox: `-60 -22 ${width + 120} ${height + 10}`,
    preserveAspectRatio: 'xMidYMin meet'});
  pic.append(svg('text', {x: width / 2, y: -8, 'text-anchor': 'middle', class: 'drawn'}, d.drawn || ''));
  pic.append(svg('rect', {x: 0, y: 0, width, height: height - 10, class: 'body'}));
  pins.forEach(([number, name], i) => {
    const left = i < half;
    const y = 10 + (left ? i : i - half) * pitch;
    const x = left ? 0 : width;
    const out = left ? -1 : 1;
    const g = svg('g', {class: 'pin', 'data-pin': number});
    g.append(svg('rect', {x: left ? -50 : width - 80, y: y - 6, width: 130, height: pitch,
      class: 'pick'}));
    const line = svg('line', {x1: x, y1: y, x2: x + 24 * out, y2: y});
    g.append(line);
    g.append(svg('text', {x: x + 26 * out, y: y + 3, 'text-anchor': left ? 'end' : 'start',
      class: 'number'}, number));
    const label = svg('text', {x: x - 4 * out, y: y + 3, 'text-anchor': left ? 'start' : 'end',
      class: 'name'}, name);
    g.append(label, svg('title', {}, number));
    g.addEventListener('click', (e) => pick(w, number, e));
    pic.append(g);
    shapes.push({g, line, label, number, name});
  });
  return pic;
}

function footprintView(w, shapes) {
  const d = w.d;
  const [rows, cols] = d.grid || [0, 0];
  const pic = svg('svg', {class: 'footprint', viewBox: `-2 -2 ${cols + 3} ${rows + 3}`,
    preserveAspectRatio: 'xMidYMin meet'});
  pic.append(svg('rect', {x: -0.5, y: -0.5, width: cols + 1, height: rows + 1, class: 'package'}));
  // Row letters and column numbers as the balls' names give them.
  const rowNames = new Map();
  const colNames = new Map();
  for (const [number, r, c] of d.balls || []) {
    const m = /^([A-Z]+)(\d+)$/i.exec(number);
    if (!m) continue;
    if (!rowNames.has(r)) rowNames.set(r, m[1]);
    if (!colNames.has(c)) colNames.set(c, m[2]);
  }
  for (const [r, name] of rowNames)
    pic.append(svg('text', {x: -1, y: r + 0.65, 'text-anchor': 'middle', class: 'axis'}, name));
  for (const [c, name] of colNames)
    pic.append(svg('text', {x: c + 0.5, y: -1, 'text-anchor': 'middle', class: 'axis'}, name));
  if (Array.isArray(d.pin1)) {
    const [r, c] = d.pin1;
    pic.append(svg('path', {d: `M${c - 0.5} ${r - 0.5} h0.9 L${c - 0.5} ${r + 0.4} Z`, class: 'pin1'}));
  }
  for (const [number, r, c] of d.balls || []) {
    const ball = svg('circle', {cx: c + 0.5, cy: r + 0.5, r: 0.38, class: 'ball', 'data-pin': number});
    const title = svg('title', {}, number);
    ball.append(title);
    ball.addEventListener('click', (e) => pick(w, number, e));
    pic.append(ball);
    shapes.push({g: ball, title, number});
  }
  return pic;
}

function drawMarks(w, e) {
  const d = w.d;
  const marks = marksOf(d);
  const names = d.names || {};
  e.shapes.forEach((s, i) => {
    const m = marks[i] || '.';
    const renamed = Object.prototype.hasOwnProperty.call(names, s.number);
    s.g.setAttribute('class', [s.label ? 'pin' : 'ball', m === 'h' || m === 'b' ? 'high' : '',
      m === 's' || m === 'b' ? 'selected' : '', m === '-' ? 'hidden' : '',
      renamed ? 'renamed' : ''].join(' ').trim());
    // The host's colour through the style object: the page's policy refuses style attributes.
    const colour = m === 'h' || m === 'b' ? d.colour || '#ff0000' : '';
    if (s.line) s.line.style.stroke = colour;
    else s.g.style.fill = colour;
    const shown = renamed ? String(names[s.number]) : s.name;
    if (s.label && s.label.textContent !== shown) s.label.textContent = shown;
    if (s.title) s.title.textContent = renamed ? `${s.number} as ${names[s.number]}` : s.number;
  });
}

function drawing(w, e) {
  e.shapes = [];
  const pic = w.d.role === 'symbol' ? symbolView(w, e.shapes) : footprintView(w, e.shapes);
  drawMarks(w, e);
  return pic;
}

// A drawing whose patch changed only marks or names keeps its shapes.
function patchDrawing(w, e, patch) {
  if (!patch || !e.shapes || (w.d.role !== 'symbol' && w.d.role !== 'footprint')) return false;
  const touched = [...Object.keys(patch.set || {}), ...(patch.drop || []),
    ...Object.keys(patch.arrays || {})];
  if (touched.some((k) => SHAPES.includes(k))) return false;
  drawMarks(w, e);
  return true;
}

// A splitter is dragged on the page and the host moves it by the distance, once, on release:
// the host lays out what it resizes.
function splitter(w) {
  const [, , width, height] = w.bounds || [0, 0, 0, 0];
  const el = h('div', {class: 'splitter ' + (height >= width ? 'across' : 'down')});
  let start = null;
  el.addEventListener('pointerdown', (e) => {
    start = [e.clientX, e.clientY];
    el.setPointerCapture(e.pointerId);
    e.preventDefault();
  });
  el.addEventListener('pointerup', (e) => {
    if (!start) return;
    const [x, y] = [Math.round(e.clientX - start[0]), Math.round(e.clientY - start[1])];
    start = null;
    if (x || y) send(w.id, {action: 'drag', x, y});
  });
  return el;
}

function inspector(w) {
  const table = h('table', {class: 'inspector'});
  for (const r of w.d.rows || []) {
    if (r.kind === 'category') {
      table.append(h('tr', {class: 'category', onclick: () => send(w.id, {action: 'toggle', row: r.caption})},
        h('td', {colspan: 2}, (r.expanded ? '▾ ' : '▸ ') + r.caption)));
      continue;
    }
    let editor;
    if (r.readonly) {
      editor = h('span', {}, r.value ?? '');
    } else if (Array.isArray(r.items)) {
      editor = h('select', {onchange: (e) => send(w.id, {action: 'edit', row: r.caption, text: e.target.value})},
        ...r.items.map((it) => h('option', {selected: String(it) === r.value}, String(it))));
    } else {
      editor = h('input', {value: r.value ?? '',
        onchange: (e) => send(w.id, {action: 'edit', row: r.caption, text: e.target.value})});
    }
    table.append(h('tr', {class: r.bold ? 'changed' : '', title: r.hint || null},
      h('td', {}, r.caption), h('td', {}, editor)));
  }
  return table;
}

// What a window shows inside its own box, from its role.
function body(w) {
  const d = w.d || {};
  const role = d.role || '';
  const caption = w.text;
  if ('lit' in d) return h('span', {class: 'lampbox'}, lamp(d.lit), ' ', caption);
  switch (role) {
    case 'button':
      return h('button', {disabled: !w.enabled, onclick: () => send(w.id, {action: 'click'})},
        caption.replace(/&(&|[^&\s])/g, '$1'));
    case 'checkbox': {
      const box = h('input', {type: 'checkbox', disabled: !w.enabled});
      box.checked = !!d.checked;
      box.addEventListener('click', (e) => {
        e.preventDefault();
        send(w.id, {action: 'check', checked: !d.checked});
      });
      return h('label', {}, box, ' ', caption);
    }
    case 'label':
      return h('span', {}, caption);
    case 'edit':
      return h('input', {value: caption, readonly: !!d.readonly || !w.enabled,
        onchange: (e) => send(w.id, {action: 'text', text: e.target.value})});
    case 'memo':
      return h('pre', {}, (d.lines || [caption]).join('\n'));
    case 'combobox':
      return h('select', {disabled: !w.enabled,
        onchange: (e) => send(w.id, {action: 'select', index: e.target.selectedIndex})},
      ...(d.items || []).map((it, i) => h('option', {selected: i === d.index}, String(it))));
    case 'pages':
      return h('div', {class: 'tabs'}, ...(d.tabs || []).map((t, i) =>
        h('button', {class: i === d.active ? 'active' : '', onclick: () => send(w.id, {action: 'select', index: i})}, String(t))));
    case 'section':
      return h('div', {class: 'section-head', onclick: () => send(w.id, {action: 'toggle'})},
        (d.collapsed ? '▸ ' : '▾ ') + caption);
    case 'treelist':
      return treeList(w);
    case 'inspector':
      return inspector(w);
    case 'splitter':
      return splitter(w);
    case 'menu':
      return h('ul', {class: 'menu'}, ...(d.items || []).map((it, i) =>
        h('li', {onclick: () => send(w.id, {action: 'select', path: [i]})}, String(it.caption ?? it))));
    case 'progress': {
      const bar = h('div', {class: 'progress', role: 'progressbar', 'aria-valuenow': String(d.position ?? 0),
        'aria-valuemax': String(d.max ?? 100)}, h('div', {class: 'fill'}), h('span', {}, caption));
      bar.firstChild.style.width = Math.max(0, Math.min(100, 100 * (d.position ?? 0) / (d.max || 100))) + '%';
      return bar;
    }
    case 'instrument':
      return h('div', {class: 'strip-title'}, d.title || caption,
        d.jtag !== undefined ? h('span', {class: 'jtag'}, ' JTAG ' + d.jtag) : null);
    default:
      return caption && (role === 'main' || role === 'panel' || role === 'slot' || role === 'rack' || role === 'form')
        ? h('div', {class: 'caption'}, caption) : null;
  }
}

function place(id, patch) {
  const w = windows.get(id);
  let e = elements.get(id);
  if (!e) {
    const el = h('div', {class: 'win', 'data-id': id});
    const bodyEl = h('div', {class: 'body'});
    const kids = h('div', {class: 'kids'});
    el.append(bodyEl, kids);
    e = {el, body: bodyEl, kids};
    elements.set(id, e);
  }
  const d = w.d || {};
  const [left, top, width, height] = w.bounds || [0, 0, 0, 0];
  const top_level = w.parent === '0';
  const floating = top_level && d.role !== 'main';
  e.el.className = ['win', 'role-' + (d.role || 'none'), 'cls-' + w.cls,
    w.enabled ? '' : 'disabled', w.focused ? 'focused' : '', top_level ? 'top' : '',
    floating ? 'floating' : ''].join(' ');
  e.el.dataset.name = d.name || '';
  e.el.dataset.cls = d['class'] || w.cls;
  e.el.dataset.caption = w.text;
  if ('lit' in d) e.el.dataset.lit = d.lit ? 'true' : 'false';
  e.el.hidden = !w.visible;
  // Dialogs and menus float over the main window where the host placed them.
  if (!top_level || floating) {
    e.el.style.left = left + 'px';
    e.el.style.top = top + 'px';
  }
  e.el.style.width = width + 'px';
  e.el.style.height = height + 'px';
  if (d.modal) e.el.classList.add('modal');
  if (patchRows(w, e, patch) || patchDrawing(w, e, patch)) return e;
  e.shapes = null;
  const content = d.role === 'symbol' || d.role === 'footprint' ? drawing(w, e) : body(w);
  e.body.replaceChildren(...(content ? [content] : []));
  return e;
}

// Children in the order the window system keeps them.
function arrange(id) {
  const w = windows.get(id);
  const container = id === '0' ? screenEl : elements.get(id).kids;
  const wanted = (w.kids || []).filter((k) => elements.has(k)).map((k) => elements.get(k).el);
  wanted.forEach((el, i) => {
    if (container.children[i] !== el) container.insertBefore(el, container.children[i] || null);
  });
  while (container.children.length > wanted.length) container.lastChild.remove();
}

// A description with the members and array elements that changed (see host/ui/ScreenDiff.h).
function patched(before, patch) {
  const d = Object.assign({}, before);
  for (const k of patch.drop || []) delete d[k];
  for (const [k, v] of Object.entries(patch.set || {})) d[k] = v;
  for (const [k, a] of Object.entries(patch.arrays || {})) {
    const list = (Array.isArray(before[k]) ? before[k] : []).slice(0, a.len);
    for (const [i, v] of Object.entries(a.at || {})) list[Number(i)] = v;
    d[k] = list;
  }
  return d;
}

function apply(message, full) {
  if (full) {
    windows.clear();
    for (const e of elements.values()) e.el.remove();
    elements.clear();
  }
  for (const id of message.gone || []) {
    const e = elements.get(id);
    if (e) e.el.remove();
    elements.delete(id);
    windows.delete(id);
  }
  const patches = new Map();
  for (const w of message.windows || []) {
    // A window sent without its description keeps the one it had, or changes only in part.
    if (!('d' in w) && w.id !== '0') {
      const before = (windows.get(w.id) || {}).d || {};
      w.d = w.dpatch ? patched(before, w.dpatch) : before;
      if (w.dpatch && elements.has(w.id)) patches.set(w.id, w.dpatch);
      delete w.dpatch;
    }
    windows.set(w.id, w);
  }
  for (const w of message.windows || []) if (w.id !== '0') place(w.id, patches.get(w.id));
  for (const w of message.windows || []) arrange(w.id);
  document.body.dataset.windows = String(windows.size);
}

function connect() {
  const events = new EventSource('/events?token=' + encodeURIComponent(token));
  events.onopen = () => {
    status('live');
    linkEl.className = 'link-on';
  };
  events.onerror = () => {
    status('connection lost: retrying');
    linkEl.className = 'link-off';
  };
  events.addEventListener('full', (e) => apply(JSON.parse(e.data), true));
  events.addEventListener('delta', (e) => apply(JSON.parse(e.data), false));
}

document.addEventListener('keydown', (e) => {
  const target = e.target.closest && e.target.closest('.win');
  if (!target || e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT') return;
  if (e.key.length === 1 || ['Enter', 'Escape', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'].includes(e.key)) {
    const codes = {Enter: 13, Escape: 27, Tab: 9, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40};
    send(target.dataset.id, {action: 'key', key: codes[e.key] || e.key.toUpperCase().charCodeAt(0)});
  }
});

connect();
