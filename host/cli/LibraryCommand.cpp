// The library command: a device's symbol parts and footprint as its installed library holds
// them, for a person checking the library.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Session.h"
#include "cli/Cli.h"
#include "core/TerminalText.h"
#include "design/DesignServers.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Platform.h"
#include "sdk/Strings.h"

namespace morvel::host {
namespace {

namespace info = dispid::info;
namespace lib = dispid::libraries;

// "A" to "Z", then "AA": the letters the pins panel gives the symbol's tabs.
std::string PartLetters(size_t index) {
  std::string letters;
  // Bijective base 26, so there is no zero letter. Index 0 gives n=1 and "A"; index 25 gives n=26
  // and "Z"; index 26 gives n=27, first 'A' (26%26=0) then n=1 and 'A' again, making "AA"; index
  // 27 gives "AB".
  for (size_t n = index + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// The device library as the plug-in installs it: a relative name lies in the plug-in's
// Library folder under the vendor's name.
std::filesystem::path DeviceLibraryFile(HostApp& host, const DispatchPtr& driver) {
  const std::string name = Call(driver, info::GetLibraryName).AsText();
  // An empty name leaves nothing to look up, so it stops here before any path is built.
  if (name.empty()) throw std::runtime_error("the device names no library");
  // An absolute library name is used as it stands, with no plug-in folder or vendor name before
  // it.
  if (!IsRelativePath(name)) return name;
  // lexically_normal folds "." and ".." segments of the joined path without touching the disk.
  return (host.Plugin().File().parent_path() / "Library" /
          Call(driver, info::GetVendorName).AsText() / name)
      .lexically_normal();
}

// Counts the library's components whose chosen field (a pointer to member) matches value by
// SameText, the component being shown included, so a symbol used by one device alone reports 1.
size_t Sharing(const LibraryData& library, const std::string LibComponentData::*field,
               const std::string& value) {
  return static_cast<size_t>(
      std::count_if(library.Components.begin(), library.Components.end(),
                    [&](const LibComponentData& c) { return SameText(c.*field, value); }));
}

// The footprint seen from above, each ball as the letter of the symbol part its pin is in:
// a person sees at once where the banks, transceivers and supplies lie and that the names
// run as on the package.
void PrintBallMap(const FootprintData& footprint, const std::vector<PartData>& parts) {
  const BallGrid grid = BallGridOf(footprint);
  // A grid with no rows, no columns or no pitch prints nothing at all, not even the heading.
  if (grid.Rows <= 0 || grid.Columns <= 0 || grid.Pitch <= 0) return;
  // Maps an upper-cased pin number to one mark character. emplace keeps the first part when a
  // number appears in two parts.
  std::map<std::string, char, std::less<>> partOf;
  for (size_t p = 0; p < parts.size(); ++p)
    for (const SymbolPinData& pin : parts[p].Pins)
      partOf.emplace(UpperCase(pin.Number), p < 26 ? static_cast<char>('A' + p) : '+');
  std::vector<std::string> cells(static_cast<size_t>(grid.Rows),
                                 std::string(static_cast<size_t>(grid.Columns), '.'));
  std::vector<std::string> labels(static_cast<size_t>(grid.Rows));
  // Pads whose place falls outside the grid are dropped. A row's label is the first placed pad's
  // number up to its first digit, so "AB12" labels the row "AB".
  const auto place = [&](const PadData& pad, char mark) {
    const auto [row, column] = grid.PlaceOf(pad.X, pad.Y);
    if (row < 0 || column < 0 || row >= grid.Rows || column >= grid.Columns) return;
    cells[static_cast<size_t>(row)][static_cast<size_t>(column)] = mark;
    std::string& label = labels[static_cast<size_t>(row)];
    if (label.empty()) label = pad.Number.substr(0, pad.Number.find_first_of("0123456789"));
  };
  // Pad 1 is placed before the other pads, so its number can give its row the label.
  if (footprint.Pin1) place(*footprint.Pin1, '*');
  for (const PadData& pad : footprint.Pads) {
    const auto it = partOf.find(UpperCase(pad.Number));
    // A pad whose number matches no symbol pin shows '?'.
    place(pad, it == partOf.end() ? '?' : it->second);
  }
  // The label column is at least one character wide, even when no row got a label.
  size_t width = 1;
  for (const std::string& label : labels) width = std::max(width, label.size());
  std::printf(
      "\nFootprint %s seen from above: each ball is the letter of its symbol part, "
      "* marks pad 1, ? a ball without a pin, . no ball\n",
      Printable(footprint.Name).c_str());
  // width+1 covers the label column and the space printed after it, so the digits line up over the
  // cells.
  std::string tens(width + 1, ' ');
  std::string units(width + 1, ' ');
  for (int c = 1; c <= grid.Columns; ++c) {
    // The tens line shows a digit only at every tenth column, and the units line a digit at every
    // column. Column 10 shows '1' over '0', and column 23 shows a blank over '3'.
    tens += c % 10 == 0 ? static_cast<char>('0' + (c / 10) % 10) : ' ';
    units += static_cast<char>('0' + c % 10);
  }
  std::printf("%s\n%s\n", tens.c_str(), units.c_str());
  for (size_t r = 0; r < cells.size(); ++r) {
    const std::string label = Printable(labels[r]);
    std::printf("%*s %s\n", static_cast<int>(width), label.c_str(), cells[r].c_str());
  }
}

// Pins of the symbol without a ball, and balls without a pin: what a library must not have.
void PrintAgreement(const std::vector<PartData>& parts, const FootprintData& footprint) {
  // The key is the upper-cased number, so "a1" and "A1" count as one pin. The value keeps the
  // first spelling for printing.
  std::map<std::string, std::string, std::less<>> pins;
  for (const PartData& part : parts)
    for (const SymbolPinData& pin : part.Pins) pins.emplace(UpperCase(pin.Number), pin.Number);
  std::vector<std::string> noBall;
  std::vector<std::string> noPin;
  std::map<std::string, bool, std::less<>> balls;
  for (const PadData& pad : footprint.Pads) {
    balls.emplace(UpperCase(pad.Number), true);
    // Balls without a pin are kept in footprint order. Pins without a ball come out in sorted key
    // order, because the map is walked.
    if (pins.count(UpperCase(pad.Number)) == 0) noPin.push_back(pad.Number);
  }
  for (const auto& [key, number] : pins)
    if (balls.count(key) == 0) noBall.push_back(number);
  if (noBall.empty() && noPin.empty()) {
    std::printf("Every pin of the symbol is a ball of the footprint, and every ball a pin.\n");
    return;
  }
  // At most 20 items are named. With 25, the text is the first 20 and then " and 5 more".
  const auto list = [](const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size() && i < 20; ++i)
      text += (i == 0 ? "" : ", ") + Printable(items[i]);
    if (items.size() > 20) text += " and " + std::to_string(items.size() - 20) + " more";
    return text;
  };
  if (!noBall.empty())
    std::printf("%zu pins of the symbol have no ball: %s\n", noBall.size(), list(noBall).c_str());
  if (!noPin.empty())
    std::printf("%zu balls of the footprint have no pin: %s\n", noPin.size(), list(noPin).c_str());
}

int RunLibrary(CommandContext& ctx) {
  // Exactly one argument is accepted; ExpectArgs handles any other count.
  ctx.ExpectArgs(1, 1, "library takes one DEVICE (a kind number or a device name)");
  Session& session = ctx.GetSession();
  // Only the pair's second member, the driver, is used.
  const DispatchPtr driver = session.ResolveDevice(ctx.Args()[0]).second;
  HostApp& host = session.Host();
  const std::string device = Call(driver, info::GetDeviceName).AsText();
  const std::filesystem::path file = DeviceLibraryFile(host, driver);

  // Installed as the pins panel installs it, so that what is shown is what the host finds.
  std::shared_ptr<const LibraryData> library;
  try {
    // The parsed library is read first, so a file that does not parse raises a runtime_error
    // carrying the reason before the host is asked to install it.
    library = host.Data().Libraries->Get(file);
  } catch (const DesignFileError& e) {
    throw std::runtime_error("the device library cannot be read: " + Printable(e.what()));
  }
  const DispatchPtr manager = host.ModuleObject("LibApi_GetLibraryManager");
  // A missing library manager and a refused install both end the command with the same error.
  if (!manager || !Call(manager, lib::InstallLibrary, file.string()).AsBool())
    throw std::runtime_error("the host did not install the device library " +
                             Printable(file.string()));
  // symbols and found are filled through ByRef by FindComponent. found is what the "installed"
  // line prints.
  Variant symbols = Variant::Text("");
  Variant found = Variant::Text("");
  if (!Call(manager, lib::FindComponent, device, file.string(), ByRef{&symbols}, ByRef{&found})
           .AsBool())
    throw std::runtime_error("the device library " + Printable(file.string()) +
                             " holds no component " + device);
  // This lookup runs only after the host's FindComponent has succeeded for the same device name.
  const LibComponentData& component = *library->FindComponent(device);
  const std::vector<PartData>& parts = library->PartsOf(component);

  const std::string only = ctx.Get("part");
  // parts.size() means that every part is shown.
  size_t shownPart = parts.size();
  if (ctx.Has("part")) {
    for (size_t p = 0; p < parts.size(); ++p)
      if (SameText(only, PartLetters(p)) || SameText(only, parts[p].Name)) shownPart = p;
    if (shownPart == parts.size())
      throw UsageError("--part " + Printable(only) + ": the symbol's parts are A to " +
                       PartLetters(parts.empty() ? 0 : parts.size() - 1));
  }

  std::printf("Device %s: %s\n", Printable(device).c_str(),
              Printable(component.Description).c_str());
  std::printf("Library %s (installed)\n", Printable(found.AsText()).c_str());
  size_t pinCount = 0;
  for (const PartData& part : parts) pinCount += part.Pins.size();
  // An empty Symbol field means that the component names no shared symbol.
  if (component.Symbol.empty())
    std::printf("Symbol of its own: ");
  else
    std::printf("Symbol %s, shared by %zu devices: ", Printable(component.Symbol).c_str(),
                Sharing(*library, &LibComponentData::Symbol, component.Symbol));
  std::printf("%zu parts, %zu pins\n", parts.size(), pinCount);
  for (size_t p = 0; p < parts.size(); ++p)
    std::printf("  Part %-3s %-28s %zu pins\n", PartLetters(p).c_str(),
                Printable(parts[p].Name).c_str(), parts[p].Pins.size());
  // footprint stays null when the component names none or when the library lacks the named one,
  // and in either case the pin check is skipped.
  const FootprintData* footprint =
      component.Footprint.empty() ? nullptr : library->FindFootprint(component.Footprint);
  if (footprint == nullptr) {
    std::printf("Footprint %s: not in the library\n", component.Footprint.empty()
                                                          ? "(none named)"
                                                          : Printable(component.Footprint).c_str());
  } else {
    std::printf("Footprint %s, shared by %zu devices: %zu balls in a %s\n",
                Printable(footprint->Name).c_str(),
                Sharing(*library, &LibComponentData::Footprint, footprint->Name),
                footprint->Pads.size(), DescribeBallGrid(*footprint).c_str());
    if (!footprint->Description.empty())
      std::printf("  %s\n", Printable(footprint->Description).c_str());
    PrintAgreement(parts, *footprint);
  }
  // With --summary, only the counts and the pin check are printed, with no pin lists and no map.
  if (ctx.Has("summary")) return kExitOk;

  for (size_t p = 0; p < parts.size(); ++p) {
    // With --part, only the chosen part's pins are listed.
    if (shownPart != parts.size() && p != shownPart) continue;
    std::printf("\nPart %s: %s (%zu pins)\n", PartLetters(p).c_str(),
                Printable(parts[p].Name).c_str(), parts[p].Pins.size());
    std::vector<std::vector<std::string>> rows;
    rows.reserve(parts[p].Pins.size());
    // Each table row is the pin's number (its ball) followed by its name.
    for (const SymbolPinData& pin : parts[p].Pins) rows.push_back({pin.Number, pin.Name});
    std::printf("%s", FormatTable(rows, "  ").c_str());
  }
  // The map shows every part's letters, so it is printed only when no --part narrows the listing
  // and a footprint was found.
  if (footprint != nullptr && shownPart == parts.size()) PrintBallMap(*footprint, parts);
  return kExitOk;
}

// A static registration object that adds the command with its two options: --part with a value and
// --summary as a flag.
const CommandRegistration kLibrary(
    {"library",
     "DEVICE",
     "show a device's symbol and footprint from its installed library",
     "Installs the device's library as the pins panel does (the library the driver names,\n"
     "from the plug-in's Library/ folder under the vendor's name), finds the device's\n"
     "component in it and prints what a person checking the library looks at: the symbol\n"
     "and how many devices share it, its parts (the pins panel's tabs \"Part A\", \"Part B\",\n"
     "...) with their pin counts, the footprint with its ball grid, pitch and pad-1 mark and\n"
     "how many devices share it, and whether every pin has a ball and every ball a pin. Then\n"
     "each part's pins (ball and name) and a map of the footprint seen from above, each ball\n"
     "shown as the letter of its part. A library that is missing or does not read is named\n"
     "with the reason, exit status 1.",
     {{"part", "LETTER", "list the pins of this part only (its letter or its name)"},
      {"summary", nullptr, "only the summary: no pin lists and no map"}},
     RunLibrary});

}  // namespace
}  // namespace morvel::host
