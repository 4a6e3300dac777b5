// The sample command: a device's boundary register sampled through the host's JTAG device,
// as the pins panel's live scan does, printed pin by pin or recorded as a VCD file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Session.h"
#include "cli/BoardCommands.h"
#include "cli/Cli.h"
#include "jtag/SimulatedChain.h"
#include "sdk/AtomicFile.h"
#include "sdk/Clock.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace {

// The window in the chain's time between the two captures of one sample.
constexpr uint64_t kWindowMicroseconds = kSampleWindowCycles * jtag::kTckPeriodNs / 1000;

// Splits at every comma and keeps empty pieces: "AW6,,H10," gives "AW6", "", "H10" and "", and an
// empty text gives one empty piece; ChoosePins trims each piece and skips the empty ones.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    parts.push_back(text.substr(start, comma - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Points into the boundary map's pin list, so it stays valid only while that map does; Id stays
// empty when printing and is filled in by VcdRecorder.
struct PinView {
  const TBoundaryMap::Pin* Pin;
  std::string Id;  // the VCD identifier
};

// The pins to show: those with a boundary cell, or the ones --pins names.
std::vector<PinView> ChoosePins(const TBoundaryMap& map, const std::string& list) {
  // Without a list, every pin with a cell is taken in the map's order; with one, pins come in the
  // order named, each matched first by number or name without regard to case.
  std::vector<PinView> chosen;
  if (list.empty()) {
    for (const TBoundaryMap::Pin& pin : map.Pins())
      if (pin.Cell >= 0) chosen.push_back({&pin, {}});
    return chosen;
  }
  std::set<const TBoundaryMap::Pin*> seen;
  for (const std::string& raw : SplitAtCommas(list)) {
    const std::string wanted = Trim(raw);
    if (wanted.empty()) continue;
    const auto it = std::find_if(map.Pins().begin(), map.Pins().end(), [&](const auto& pin) {
      return SameText(pin.Number, wanted) || SameText(pin.Name, wanted);
    });
    if (it == map.Pins().end())
      throw UsageError("--pins: the device has no pin '" + Printable(wanted) +
                       "' (give pin numbers such as AW6 or names such as IOAW6)");
    if (it->Cell < 0)
      throw UsageError("--pins: pin " + Printable(it->Number) +
                       " has no boundary cell: its value cannot be sampled");
    // The set is keyed by the pin's address, so "AW6,IOAW6,aw6" keeps one entry when all three
    // find the same pin.
    if (seen.insert(&*it).second) chosen.push_back({&*it, {}});
  }
  // A list of nothing but commas and blanks reaches here with no pin chosen.
  if (chosen.empty()) throw UsageError("--pins names no pin");
  return chosen;
}

// Any value other than 0 or 1 is shown as toggling.
const char* ValueText(uint8_t value) {
  switch (value) {
    case 0: return "0";
    case 1: return "1";
    default: return "2 (toggling)";
  }
}

// Only the chosen pins are counted as toggling. The columns are at least as wide as their
// headings, "Number" (6) and "Name" (4), and grow to the longest printable pin number and name.
void PrintSample(const BoardDevice& d, int number, int count, const std::vector<PinView>& pins,
                 const TBoundarySample& sample, size_t withoutCell) {
  size_t toggling = 0;
  for (const PinView& p : pins) toggling += sample.Values[p.Pin->Cell] == 2 ? 1 : 0;
  std::printf("Sample %d of %d, device %d (%s): %zu pin%s, %zu toggling within the %llu ms window",
              number, count, d.Index, d.Name.c_str(), pins.size(), pins.size() == 1 ? "" : "s",
              toggling, static_cast<unsigned long long>(kWindowMicroseconds / 1000));
  if (withoutCell > 0) std::printf(" (%zu pins without a boundary cell not shown)", withoutCell);
  std::printf("\n");
  size_t numberWidth = 6;
  size_t nameWidth = 4;
  for (const PinView& p : pins) {
    numberWidth = std::max(numberWidth, Printable(p.Pin->Number).size());
    nameWidth = std::max(nameWidth, Printable(p.Pin->Name).size());
  }
  std::printf("  %-*s  %-*s  Value\n", static_cast<int>(numberWidth), "Number",
              static_cast<int>(nameWidth), "Name");
  for (const PinView& p : pins)
    std::printf("  %-*s  %-*s  %s\n", static_cast<int>(numberWidth),
                Printable(p.Pin->Number).c_str(), static_cast<int>(nameWidth),
                Printable(p.Pin->Name).c_str(), ValueText(sample.Values[p.Pin->Cell]));
}

// VCD identifiers: printable characters from '!' on, as short as they come.
std::string VcdId(size_t n) {
  // Writes base-94 digits from the least significant one up, using '!' to '~': 0 gives "!", 93
  // gives "~", and 94 gives "!" followed by '"'. Each index therefore gets its own identifier.
  std::string id;
  do {
    id += static_cast<char>('!' + n % 94);
    n /= 94;
  } while (n > 0);
  return id;
}

// A VCD reference: letters, digits and underscores.
std::string VcdName(const std::string& text) {
  // Replaces each character that is not a letter, digit or underscore with '_', so "IO-AW6"
  // becomes "IO_AW6"; an empty text becomes "pin".
  std::string name;
  for (const char c : text)
    name += (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') ? c : '_';
  return name.empty() ? "pin" : name;
}

// Builds the whole file in FText and writes it only in Save. It keeps a reference to the pin list
// and sets each pin's Id in the constructor, so that list must outlive the recorder and keep its
// size.
class VcdRecorder {
 public:
  VcdRecorder(const BoardDevice& d, std::vector<PinView>& pins) : FPins(pins) {
    FText = "$comment boundary samples of device " + std::to_string(d.Index) + " (" +
            Printable(d.Name) + ") by morvel-host: each sample captures the pins twice, " +
            std::to_string(kWindowMicroseconds / 1000) + " ms apart $end\n";
    FText += "$timescale 1us $end\n$scope module " + VcdName(d.Name) + " $end\n";
    for (size_t i = 0; i < pins.size(); ++i) {
      pins[i].Id = VcdId(i);
      FText += "$var wire 1 " + pins[i].Id + " " + VcdName(pins[i].Pin->Number) + " $end\n";
    }
    FText += "$upscope $end\n$enddefinitions $end\n";
    // 0xFF is neither 0, 1 nor 2, so the first capture finds every pin changed and lists them all
    // under $dumpvars.
    FLast.assign(pins.size(), 0xFF);
  }

  // Start and TakenAt are host-clock milliseconds, multiplied to match the 1 us timescale. For
  // example, a sample taken 150 ms after start with a 2000 us window is written at #150000 and
  // #152000.
  void Add(const TBoundarySample& sample, uint64_t start) {
    const uint64_t at = (sample.TakenAt - start) * 1000;
    Capture(sample.First, at);
    Capture(sample.Second, at + kWindowMicroseconds);
    ++FSamples;
  }

  // Nothing reaches the disk before this point, so a run that ends early leaves no file behind. A
  // save error is rethrown with the file's purpose in its text.
  void Save(const std::string& file) {
    try {
      SaveFileAtomically(file, FText);
    } catch (const TSaveError& e) {
      throw std::runtime_error(std::string("cannot write the VCD file: ") + e.what());
    }
  }
  int Samples() const { return FSamples; }

 private:
  // A one-bit wire holds only 0 or 1, so a toggling value of 2 is written as "1". After the first
  // capture, only pins that changed are written, and a time with no change writes nothing.
  void Capture(const std::vector<uint8_t>& cells, uint64_t at) {
    // Later samples may start before an earlier one's second capture in the host's clock;
    // time in a VCD file only goes forward.
    at = std::max(at, FTime);
    std::string changes;
    for (size_t i = 0; i < FPins.size(); ++i) {
      const uint8_t v = cells[FPins[i].Pin->Cell];
      if (v == FLast[i]) continue;
      FLast[i] = v;
      changes += (v != 0 ? "1" : "0") + FPins[i].Id + "\n";
    }
    if (FFirst) {
      // The first capture is written at #0 whatever its own time is.
      FText += "#0\n$dumpvars\n" + changes + "$end\n";
      FFirst = false;
    } else if (!changes.empty()) {
      FText += "#" + std::to_string(at) + "\n" + changes;
    }
    // Kept so that the next capture's time is raised to at least this one.
    FTime = at;
  }

  const std::vector<PinView>& FPins;
  std::string FText;
  // The last value written for each pin, indexed as FPins is.
  std::vector<uint8_t> FLast;
  bool FFirst = true;
  uint64_t FTime = 0;
  int FSamples = 0;
};

// Checks every option before it touches the board, then either records a VCD file for --for
// seconds or prints --times samples.
int RunSample(CommandContext& ctx) {
  ctx.ExpectArgs(0, 0, "sample takes no arguments (choose the device with --index N)");
  const long long times = ctx.GetInt("times", 1);
  const long long every = ctx.GetInt("every", 100);
  if (times < 1 || times > 1000000) throw UsageError("--times must be 1 to 1000000");
  if (every < 0 || every > 3600000) throw UsageError("--every must be 0 to 3600000 ms");
  // Either both options or neither: --vcd without --for (or the other way round) is refused.
  if (ctx.Has("vcd") != ctx.Has("for"))
    throw UsageError("--vcd FILE and --for SECONDS go together: the file records that long");
  double seconds = 0;
  if (ctx.Has("for")) {
    const std::string text = ctx.Get("for");
    size_t used = 0;
    try {
      // used must cover the whole text, so "5s" is refused, while "1e1" is taken as 10. isfinite
      // refuses "nan" and "inf".
      seconds = std::stod(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > 86400)
      throw UsageError("--for needs a number of seconds above 0 and at most 86400, not '" +
                       Printable(text) + "'");
    // --every still applies with --for: it sets the gap between recorded samples.
    if (ctx.Has("times")) throw UsageError("--times does not go with --for: --for sets how long");
  }

  // A position that holds a generic device has no description to sample it by; one beyond
  // the chain, or without a driver, is refused as for every board command.
  HostApp& host = ctx.GetSession().Board();
  const long long index = ctx.GetInt("index", 0);
  // An IdCode of zero marks a generic device here. Positions outside the chain skip this check and
  // are left to SelectDevice.
  if (index >= 0 && static_cast<size_t>(index) < host.Cable()->DeviceCount() &&
      !host.Cable()->Layout()[static_cast<size_t>(index)].IdCode)
    throw UsageError("position " + std::to_string(index) + " holds a generic device, which has " +
                     "no boundary-scan description: there is nothing to sample it by");
  const BoardDevice d = SelectDevice(ctx);
  const ComPtr<THostJTagDevice> jtagDevice = host.Channel()->Device(d.Index);
  const TBoundaryMap& map = jtagDevice->Map();
  std::vector<PinView> pins = ChoosePins(map, ctx.Get("pins"));
  const size_t withCell = static_cast<size_t>(std::count_if(
      map.Pins().begin(), map.Pins().end(), [](const auto& p) { return p.Cell >= 0; }));
  // withCell counts pins from the same list, so this subtraction cannot go below zero. Hidden pins
  // are reported only when no --pins list was given.
  const size_t hidden = ctx.Has("pins") ? 0 : map.Pins().size() - withCell;

  TClock& clock = Clock();
  if (ctx.Has("vcd")) {
    VcdRecorder recorder(d, pins);
    const uint64_t start = clock.TickCount();
    // The deadline is in host-clock milliseconds. --for 0.0004 rounds to 0 ms, yet the do-while
    // still takes one sample.
    const auto end = start + static_cast<uint64_t>(std::llround(seconds * 1000));
    do {
      recorder.Add(jtagDevice->Sample(), start);
      // Once the deadline has passed after a sample, the loop stops without waiting again, so no
      // wait runs past the end. For example, --for 1 --every 100 gives about ten samples, fewer
      // when sampling itself takes time.
      if (clock.TickCount() >= end) break;
      WaitMilliseconds(static_cast<uint64_t>(every));
    } while (clock.TickCount() < end);
    recorder.Save(ctx.Get("vcd"));
    std::printf("Recorded %d samples of %zu pins of device %d (%s) over %.3f s into %s\n",
                recorder.Samples(), pins.size(), d.Index, d.Name.c_str(), seconds,
                Printable(ctx.Get("vcd")).c_str());
    return kExitOk;
  }
  for (long long n = 1; n <= times; ++n) {
    // Every sample but the first waits first, so K samples take (K-1) times --every plus the
    // sampling time.
    if (n > 1) WaitMilliseconds(static_cast<uint64_t>(every));
    PrintSample(d, static_cast<int>(n), static_cast<int>(times), pins, jtagDevice->Sample(),
                hidden);
    // Flushed after each sample so the output appears as each sample is taken, even when it goes
    // to a pipe or file.
    std::fflush(stdout);
  }
  return kExitOk;
}

const CommandRegistration kSample(
    {"sample",
     "",
     "sample a device's pins through its boundary register",
     "Samples the boundary register of the device at --index through the host's JTAG device,\n"
     "as the pins panel's live scan does, and prints every pin that has a boundary cell: its\n"
     "number, name and value. A sample loads SAMPLE/PRELOAD, captures the register, waits\n"
     "20000 TCK cycles in Run-Test/Idle (2 ms at the simulated chain's 10 MHz TCK) and captures\n"
     "it again: a pin that read the same both times shows that level, 0 or 1; one that changed\n"
     "within the window shows 2 (toggling), as a clock does.\n\n"
     "On the simulated board an unconfigured device's pins read their weak pull-ups (1); a\n"
     "device programmed with the sample project's build runs it: its four LED pins (AW6, H10,\n"
     "AM6, AM31) follow the top bits of a 26-bit counter at 100 MHz, the lowest changing about\n"
     "every 42 ms, the highest about every 0.34 s, and the clock pin AF7 toggles. The board's\n"
     "reset button on L27 stops them while held (--hold-reset). Use --times and --every, or\n"
     "serve-chain and --remote to sample between runs, to watch them move.\n\n"
     "With --vcd FILE --for SECONDS the samples of that many seconds (one every --every\n"
     "milliseconds) are recorded instead, each capture at its time, as a VCD file that a\n"
     "waveform viewer opens: one signal per pin, named by its number.\n\n"
     "A position beyond the chain, a generic device (it has no boundary-scan description) or a\n"
     "position no driver serves is refused with exit status 2.",
     {{"index", "N", "the device's chain position (0 nearest TDI, default 0)"},
      {"times", "K", "take K samples (default 1)"},
      {"every", "MS", "milliseconds between two samples (default 100)"},
      {"pins", "LIST", "only these pins: numbers or names separated by commas"},
      {"vcd", "FILE", "record the samples into a VCD file instead of printing them"},
      {"for", "SECONDS", "how long to record with --vcd"}},
     RunSample});

}  // namespace
}  // namespace morvel::host
