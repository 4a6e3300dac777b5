// Reading and writing schematics, PCB documents and component libraries.
#include "design/DesignModel.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "sdk/Strings.h"

namespace morvel::host {

namespace {

// The widest bus the host takes; a range beyond it is a typing error, not a design.
constexpr int kMaxBusWidth = 4096;

// Every parse error leaves through here, as a DesignFileError carrying the file and the line of
// the record or field at fault.
[[noreturn]] void Fail(const std::filesystem::path& file, int line, const std::string& message) {
  throw DesignFileError(file, line, message);
}

// Gives e.g. "[Port clk]", or "[Sheet]" for a record without a name.
std::string Where(const DesignRecord& r) {
  return "[" + r.Kind + (r.Name.empty() ? "" : " " + r.Name) + "]";
}

[[noreturn]] void UnknownField(const std::filesystem::path& file, const DesignRecord& r,
                               const DesignField& f, const char* known) {
  Fail(file, f.Line,
       "unknown field '" + f.Key + "' in " + Where(r) + " (it takes " + std::string(known) + ")");
}

void NeedName(const std::filesystem::path& file, const DesignRecord& r, const char* what) {
  if (r.Name.empty()) Fail(file, r.Line, std::string("a [") + r.Kind + "] record needs " + what);
}

// Names within one document are unique without regard to case.
class UniqueNames {
 public:
  // Holds a reference to the path, so an instance must not outlive the path it was given; each one
  // here is local to a parse call.
  UniqueNames(const std::filesystem::path& file, const char* what) : FFile(file), FWhat(what) {}
  void Add(const std::string& name, int line) {
    // The set holds upper-cased names, so "clk" then "CLK" fails at the second one's line.
    if (!FSeen.insert(UpperCase(name)).second)
      Fail(FFile, line, std::string("a second ") + FWhat + " named " + name);
  }

 private:
  const std::filesystem::path& FFile;
  const char* FWhat;
  std::set<std::string> FSeen;
};

// Takes "FIRST..LAST" in either direction: "7..0" gives (7, 0) and "0..7" gives (0, 7). Negative
// indexes and text without ".." fail.
std::pair<int, int> ParseRange(const std::filesystem::path& file, const DesignField& f) {
  const std::string text = f.Text();
  const size_t dots = text.find("..");
  const auto first =
      dots == std::string::npos ? std::nullopt : ParseDesignInt(text.substr(0, dots));
  const auto last =
      dots == std::string::npos ? std::nullopt : ParseDesignInt(text.substr(dots + 2));
  if (!first || !last || *first < 0 || *last < 0)
    Fail(file, f.Line, "Range must be FIRST..LAST with indexes from 0, not '" + text + "'");
  // The difference limits the width: "0..4095" (4096 bits, difference 4095) passes, while
  // "0..4096" fails.
  if (std::abs(*first - *last) >= kMaxBusWidth)
    Fail(file, f.Line,
         "Range " + text + " is wider than " + std::to_string(kMaxBusWidth) + " bits");
  return {*first, *last};
}

// The same record form serves both documents: pcb picks Pad over Pin, allows no Library field, and
// makes a pad's value its net alone.
ComponentData ParseComponent(const std::filesystem::path& file, const DesignRecord& r, bool pcb) {
  NeedName(file, r, "a designator");
  ComponentData c;
  c.Designator = r.Name;
  c.Line = r.Line;
  UniqueNames pins(file, pcb ? "pad" : "pin");
  for (const DesignField& f : r.Fields) {
    if (SameText(f.Key, "LibRef")) {
      c.LibRef = f.Text();
    } else if (SameText(f.Key, "Library") && !pcb) {
      c.Library = f.Text();
    } else if (SameText(f.Key, "Footprint")) {
      c.Footprint = f.Text();
    } else if (SameText(f.Key, "Description")) {
      c.Description = f.Text();
    } else if (SameText(f.Key, "Location")) {
      c.Location = f.Text();
    } else if (SameText(f.Key, pcb ? "Pad" : "Pin")) {
      // A pin's number comes from the field's name, as in "Pin 3=...".
      if (f.Name.empty()) Fail(file, f.Line, f.Key + " needs its number: " + f.Key + " NUMBER=...");
      pins.Add(f.Name, f.Line);
      PinData pin;
      pin.Number = f.Name;
      pin.Line = f.Line;
      if (pcb) {
        pin.Net = f.Text();
      } else {
        // A schematic pin takes up to three list items, NAME,NET,Power. "VCC,+3V3,Power" gives
        // name VCC, net +3V3 and a power pin; "A" gives only a name and an empty net.
        const std::vector<std::string> items = f.List();
        if (items.size() > 3)
          Fail(file, f.Line,
               "Pin " + f.Name + " takes NAME,NET[,Power], not " + std::to_string(items.size()) +
                   " items");
        if (!items.empty()) pin.Name = items[0];
        if (items.size() > 1) pin.Net = items[1];
        if (items.size() > 2) {
          if (!SameText(items[2], "Power"))
            Fail(file, f.Line,
                 "Pin " + f.Name + ": the third item can only be Power, not '" + items[2] + "'");
          pin.Power = true;
        }
      }
      c.Pins.push_back(std::move(pin));
    } else {
      UnknownField(file, r, f,
                   pcb ? "LibRef, Footprint, Description, Location, Pad"
                       : "LibRef, Library, Footprint, Description, Location, Pin");
    }
  }
  return c;
}

// A second title record in one document fails through "seen". Each Title field overwrites the
// last, so the last one wins; any other field fails.
std::string Title(const std::filesystem::path& file, const DesignRecord& r, bool& seen) {
  if (seen) Fail(file, r.Line, "a second [" + r.Kind + "] record");
  seen = true;
  std::string title;
  for (const DesignField& f : r.Fields) {
    if (!SameText(f.Key, "Title")) UnknownField(file, r, f, "Title");
    title = f.Text();
  }
  return title;
}

std::string Number(double v) {
  char buf[32];
  // "%.10g" keeps ten significant digits and drops trailing zeros: 1.27 gives "1.27", 0.5 gives
  // "0.5". Values with more digits are rounded when written.
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

}  // namespace

// A bus shows its range as written, e.g. "data[7..0]"; a single wire shows just its name.
std::string PortData::Display() const {
  return Bus ? Name + "[" + std::to_string(FirstIndex) + ".." + std::to_string(LastIndex) + "]"
             : Name;
}

// Case-insensitive linear search that returns the first match, or null.
const ParameterData* PortData::Parameter(std::string_view name) const {
  for (const ParameterData& p : Parameters)
    if (SameText(p.Name, name)) return &p;
  return nullptr;
}

SchematicData ParseSchematic(const std::vector<DesignRecord>& records,
                             const std::filesystem::path& file) {
  SchematicData sheet;
  bool titled = false;
  UniqueNames ports(file, "port");
  UniqueNames components(file, "component");
  for (const DesignRecord& r : records) {
    if (SameText(r.Kind, "Sheet")) {
      sheet.Title = Title(file, r, titled);
    } else if (SameText(r.Kind, "Port")) {
      NeedName(file, r, "a name");
      ports.Add(r.Name, r.Line);
      PortData port;
      port.Name = r.Name;
      port.Line = r.Line;
      for (const DesignField& f : r.Fields) {
        if (SameText(f.Key, "Direction")) {
          port.Direction = f.Text();
        } else if (SameText(f.Key, "Range")) {
          std::tie(port.FirstIndex, port.LastIndex) = ParseRange(file, f);
          port.Bus = true;
        } else if (SameText(f.Key, "Net")) {
          port.Net = f.Text();
        } else if (SameText(f.Key, "Parameter")) {
          if (f.Name.empty()) Fail(file, f.Line, "Parameter needs a name: Parameter NAME=VALUE");
          if (port.Parameter(f.Name) != nullptr)
            Fail(file, f.Line, "port " + port.Name + " has a second parameter " + f.Name);
          port.Parameters.push_back({f.Name, f.Text(), f.Line});
        } else if (!SameText(f.Key, "Location")) {
          UnknownField(file, r, f, "Direction, Range, Net, Parameter, Location");
        }
      }
      // A port without a Net is on the net of its own name. SchematicRecords leaves Net out when
      // the two are equal, so this default survives a write and a read.
      if (port.Net.empty()) port.Net = port.Name;
      sheet.Ports.push_back(std::move(port));
    } else if (SameText(r.Kind, "Wire") || SameText(r.Kind, "Bus")) {
      WireData wire;
      wire.Bus = SameText(r.Kind, "Bus");
      wire.Line = r.Line;
      for (const DesignField& f : r.Fields) {
        if (SameText(f.Key, "Net"))
          wire.Net = f.Text();
        else if (SameText(f.Key, "Points"))
          wire.Points = f.Text();
        else
          UnknownField(file, r, f, "Net, Points");
      }
      // A wire or bus with no Net fails; Points stays optional.
      if (wire.Net.empty()) Fail(file, r.Line, "a [" + r.Kind + "] needs the Net it is on");
      sheet.Wires.push_back(std::move(wire));
    } else if (SameText(r.Kind, "Component")) {
      sheet.Components.push_back(ParseComponent(file, r, false));
      // The designator is checked after ParseComponent, so a fault inside the component is
      // reported before a duplicate designator.
      components.Add(sheet.Components.back().Designator, r.Line);
    } else {
      Fail(
          file, r.Line,
          "a schematic has no [" + r.Kind + "] records (it has Sheet, Port, Wire, Bus, Component)");
    }
  }
  return sheet;
}

PcbData ParsePcb(const std::vector<DesignRecord>& records, const std::filesystem::path& file) {
  PcbData board;
  bool titled = false;
  UniqueNames components(file, "component");
  for (const DesignRecord& r : records) {
    if (SameText(r.Kind, "Board")) {
      board.Title = Title(file, r, titled);
    } else if (SameText(r.Kind, "Component")) {
      board.Components.push_back(ParseComponent(file, r, true));
      components.Add(board.Components.back().Designator, r.Line);
    } else {
      Fail(file, r.Line,
           "a PCB document has no [" + r.Kind + "] records (it has Board, Component)");
    }
  }
  return board;
}

// The extension compares without regard to case. Anything other than .SchLib or .PcbLib, including
// no extension, reads as an integrated library.
LibraryKind LibraryKindOf(const std::filesystem::path& file) {
  const std::string ext = file.extension().string();
  if (SameText(ext, ".SchLib")) return LibraryKind::Symbols;
  if (SameText(ext, ".PcbLib")) return LibraryKind::Footprints;
  return LibraryKind::Integrated;
}

const LibComponentData* LibraryData::FindComponent(std::string_view name) const {
  for (const LibComponentData& c : Components)
    if (SameText(c.Name, name)) return &c;
  return nullptr;
}

const FootprintData* LibraryData::FindFootprint(std::string_view name) const {
  for (const FootprintData& f : Footprints)
    if (SameText(f.Name, name)) return &f;
  return nullptr;
}

// A component with a Symbol takes that symbol's parts, otherwise its own. A symbol name not in the
// library gives a static empty vector, so the returned reference stays valid.
const std::vector<PartData>& LibraryData::PartsOf(const LibComponentData& component) const {
  static const std::vector<PartData> kNone;
  if (component.Symbol.empty()) return component.Parts;
  for (const SymbolData& s : Symbols)
    if (SameText(s.Name, component.Symbol)) return s.Parts;
  return kNone;
}

LibraryData ParseLibrary(const std::vector<DesignRecord>& records,
                         const std::filesystem::path& file) {
  LibraryData lib;
  lib.File = file;
  lib.Kind = LibraryKindOf(file);
  // An integrated library holds both symbol and footprint records; each single kind rejects the
  // other's.
  const bool symbols = lib.Kind != LibraryKind::Footprints;
  const bool footprints = lib.Kind != LibraryKind::Symbols;
  const char* kinds = lib.Kind == LibraryKind::Symbols      ? "Symbol, Component, Part"
                      : lib.Kind == LibraryKind::Footprints ? "Footprint"
                                                            : "Symbol, Component, Part, Footprint";
  UniqueNames symbolNames(file, "symbol");
  UniqueNames componentNames(file, "component");
  UniqueNames footprintNames(file, "footprint");
  // The pointer is set right after each push_back. Part records only append to the pointed-to
  // inner vector, never to lib.Symbols or lib.Components, so the outer vectors do not reallocate
  // while it is in use.
  std::vector<PartData>* parts = nullptr;  // of the last symbol or component
  for (const DesignRecord& r : records) {
    const bool isSymbol = SameText(r.Kind, "Symbol");
    const bool isComponent = SameText(r.Kind, "Component");
    const bool isPart = SameText(r.Kind, "Part");
    const bool isFootprint = SameText(r.Kind, "Footprint");
    if (((isSymbol || isComponent || isPart) && !symbols) || (isFootprint && !footprints) ||
        !(isSymbol || isComponent || isPart || isFootprint))
      Fail(file, r.Line,
           "this library has no [" + r.Kind + "] records (it has " + std::string(kinds) + ")");
    if (isSymbol) {
      NeedName(file, r, "a name");
      symbolNames.Add(r.Name, r.Line);
      // A symbol record takes no fields at all; its pins come from the Part records after it.
      for (const DesignField& f : r.Fields) UnknownField(file, r, f, "no fields, only its [Part]s");
      lib.Symbols.push_back({r.Name, {}, r.Line});
      parts = &lib.Symbols.back().Parts;
    } else if (isComponent) {
      NeedName(file, r, "a name");
      componentNames.Add(r.Name, r.Line);
      LibComponentData c;
      c.Name = r.Name;
      c.Line = r.Line;
      for (const DesignField& f : r.Fields) {
        if (SameText(f.Key, "Description"))
          c.Description = f.Text();
        else if (SameText(f.Key, "Symbol"))
          c.Symbol = f.Text();
        else if (SameText(f.Key, "Footprint"))
          c.Footprint = f.Text();
        else
          UnknownField(file, r, f, "Description, Symbol, Footprint");
      }
      lib.Components.push_back(std::move(c));
      parts = &lib.Components.back().Parts;
    } else if (isPart) {
      if (parts == nullptr) Fail(file, r.Line, "a [Part] before any [Symbol] or [Component]");
      PartData part;
      part.Name = r.Name;
      part.Line = r.Line;
      UniqueNames pins(file, "pin");
      for (const DesignField& f : r.Fields) {
        if (!SameText(f.Key, "Pin")) UnknownField(file, r, f, "Pin NUMBER=NAME");
        if (f.Name.empty()) Fail(file, f.Line, "Pin needs its number: Pin NUMBER=NAME");
        pins.Add(f.Name, f.Line);
        part.Pins.push_back({f.Name, f.Text(), f.Line});
      }
      // The part joins the symbol or component read most recently, e.g. [Symbol Gate] [Part A]
      // [Part B] gives Gate two parts.
      parts->push_back(std::move(part));
    } else {
      NeedName(file, r, "a name");
      footprintNames.Add(r.Name, r.Line);
      // A footprint ends the run of parts, so a [Part] right after a footprint fails instead of
      // joining an earlier component.
      parts = nullptr;
      FootprintData fp;
      fp.Name = r.Name;
      fp.Line = r.Line;
      UniqueNames pads(file, "pad");
      // The whole text must parse as one finite double: "1.5" passes, while "1.5mm", "" and "inf"
      // fail.
      const auto read = [](const std::string& t, double& out) {
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return ec == std::errc() && end == t.data() + t.size() && std::isfinite(out);
      };
      for (const DesignField& f : r.Fields) {
        if (SameText(f.Key, "Description")) {
          fp.Description = f.Text();
          continue;
        }
        // Only an unnamed Pitch is the pitch; "Pitch X=..." falls through to the unknown-field
        // error.
        if (SameText(f.Key, "Pitch") && f.Name.empty()) {
          if (!read(f.Text(), fp.Pitch) || fp.Pitch <= 0)
            Fail(file, f.Line, "Pitch needs a distance in mm above 0, not '" + f.Text() + "'");
          continue;
        }
        const bool pin1 = SameText(f.Key, "Pin1");
        if (!pin1 && !SameText(f.Key, "Pad"))
          UnknownField(file, r, f, "Description, Pitch, Pin1 BALL=X,Y, Pad NUMBER=X,Y");
        if (f.Name.empty()) Fail(file, f.Line, f.Key + " needs its ball: " + f.Key + " BALL=X,Y");
        if (pin1 && fp.Pin1) Fail(file, f.Line, "pad 1 is marked twice");
        // Pin1 is left out of the pad name check, so it may name the same ball as one of the Pads.
        if (!pin1) pads.Add(f.Name, f.Line);
        const std::vector<std::string> xy = f.List();
        PadData pad{f.Name, 0, 0, f.Line};
        // A position needs exactly two numbers: "1.27,0" passes, while "1.27" or "1,2,3" fails.
        if (xy.size() != 2 || !read(xy[0], pad.X) || !read(xy[1], pad.Y))
          Fail(file, f.Line,
               f.Key + " " + f.Name + " needs its position X,Y in mm, not '" + f.Text() + "'");
        if (pin1)
          fp.Pin1 = pad;
        else
          fp.Pads.push_back(pad);
      }
      lib.Footprints.push_back(std::move(fp));
    }
  }
  // The symbol references are checked after all records, so a component may name a symbol defined
  // later in the file.
  for (const LibComponentData& c : lib.Components) {
    if (c.Symbol.empty()) continue;
    bool found = false;
    for (const SymbolData& s : lib.Symbols) found = found || SameText(s.Name, c.Symbol);
    if (!found)
      Fail(file, c.Line,
           "component " + c.Name + " names symbol " + c.Symbol +
               ", which this library does not hold");
    // A component with a Symbol and parts of its own fails at the line of its first part.
    if (!c.Parts.empty())
      Fail(file, c.Parts.front().Line,
           "component " + c.Name + " has parts of its own and a Symbol: it takes one of them");
  }
  return lib;
}

LibraryData LoadLibrary(const std::filesystem::path& file) {
  return ParseLibrary(ReadDesignFile(file), file);
}

namespace {

DesignRecord ComponentRecord(const ComponentData& c, bool pcb) {
  DesignRecord r{"Component", c.Designator, 0, {}};
  if (!c.LibRef.empty()) r.Add("LibRef", c.LibRef);
  if (!c.Library.empty() && !pcb) r.Add("Library", c.Library);
  if (!c.Footprint.empty()) r.Add("Footprint", c.Footprint);
  if (!c.Description.empty()) r.Add("Description", c.Description);
  if (!c.Location.empty()) r.Add("Location", c.Location);
  for (const PinData& p : c.Pins) {
    if (pcb) {
      r.AddNamed("Pad", p.Number, p.Net);
      continue;
    }
    std::vector<std::string> items{p.Name};
    // The net is written when set, or when the pin is a power pin, so that Power stays the third
    // item. {"VCC", "", Power} becomes "VCC,,Power", and a pin with only a name becomes a single
    // item.
    if (!p.Net.empty() || p.Power) items.push_back(p.Net);
    if (p.Power) items.emplace_back("Power");
    r.AddNamedList("Pin", p.Number, items);
  }
  return r;
}

void AddParts(std::vector<DesignRecord>& records, const std::vector<PartData>& parts) {
  for (const PartData& part : parts) {
    DesignRecord r{"Part", part.Name, 0, {}};
    for (const SymbolPinData& pin : part.Pins) r.AddNamed("Pin", pin.Number, pin.Name);
    records.push_back(std::move(r));
  }
}

}  // namespace

// Records come out grouped as Sheet, Ports, Wires, Components, whatever their order in the file
// read. The Sheet record is left out when the title is empty.
std::vector<DesignRecord> SchematicRecords(const SchematicData& sheet) {
  std::vector<DesignRecord> records;
  if (!sheet.Title.empty()) {
    records.push_back({"Sheet", {}, 0, {}});
    records.back().Add("Title", sheet.Title);
  }
  for (const PortData& p : sheet.Ports) {
    DesignRecord r{"Port", p.Name, 0, {}};
    // Direction is always written, even when empty; Range only for a bus.
    r.Add("Direction", p.Direction);
    if (p.Bus) r.Add("Range", std::to_string(p.FirstIndex) + ".." + std::to_string(p.LastIndex));
    if (p.Net != p.Name) r.Add("Net", p.Net);
    for (const ParameterData& param : p.Parameters)
      r.AddNamed("Parameter", param.Name, param.Value);
    records.push_back(std::move(r));
  }
  for (const WireData& w : sheet.Wires) {
    DesignRecord r{w.Bus ? "Bus" : "Wire", {}, 0, {}};
    r.Add("Net", w.Net);
    if (!w.Points.empty()) r.Add("Points", w.Points);
    records.push_back(std::move(r));
  }
  for (const ComponentData& c : sheet.Components) records.push_back(ComponentRecord(c, false));
  return records;
}

std::vector<DesignRecord> PcbRecords(const PcbData& board) {
  std::vector<DesignRecord> records;
  if (!board.Title.empty()) {
    records.push_back({"Board", {}, 0, {}});
    records.back().Add("Title", board.Title);
  }
  for (const ComponentData& c : board.Components) records.push_back(ComponentRecord(c, true));
  return records;
}

// Each symbol or component is followed at once by its Part records, which is the order
// ParseLibrary needs to attach them to it again.
std::vector<DesignRecord> LibraryRecords(const LibraryData& library) {
  std::vector<DesignRecord> records;
  for (const SymbolData& s : library.Symbols) {
    records.push_back({"Symbol", s.Name, 0, {}});
    AddParts(records, s.Parts);
  }
  for (const LibComponentData& c : library.Components) {
    DesignRecord r{"Component", c.Name, 0, {}};
    if (!c.Description.empty()) r.Add("Description", c.Description);
    if (!c.Symbol.empty()) r.Add("Symbol", c.Symbol);
    if (!c.Footprint.empty()) r.Add("Footprint", c.Footprint);
    records.push_back(std::move(r));
    AddParts(records, c.Parts);
  }
  for (const FootprintData& f : library.Footprints) {
    DesignRecord r{"Footprint", f.Name, 0, {}};
    if (!f.Description.empty()) r.Add("Description", f.Description);
    // A pitch of 0 or less means none and is not written, which matches the parser rejecting any
    // pitch not above 0.
    if (f.Pitch > 0) r.Add("Pitch", Number(f.Pitch));
    if (f.Pin1) r.AddNamedList("Pin1", f.Pin1->Number, {Number(f.Pin1->X), Number(f.Pin1->Y)});
    for (const PadData& pad : f.Pads)
      r.AddNamedList("Pad", pad.Number, {Number(pad.X), Number(pad.Y)});
    records.push_back(std::move(r));
  }
  return records;
}

}  // namespace morvel::host
