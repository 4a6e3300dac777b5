// The host's design documents as data: schematics (".SchDoc"), PCB documents (".PcbDoc") and
// component libraries (symbol libraries ".SchLib", footprint libraries ".PcbLib" and
// integrated libraries ".IntLib", which hold both), each read from and written to the design
// text syntax of DesignText.h. Every object keeps the line it was read from, so that a check
// made later (a compile) can name it.
//
// Schematic document:
//
//   [Sheet]                          at most one: the sheet's title
//   Title=Counter
//   [Port led]                       a port; for an FPGA top level, a pin of the device
//   Direction=Output                 its direction text (default "Unspecified")
//   Range=3..0                       a bus: first index, "..", last index (3..0 descends)
//   Net=led                          the net it is on (default: the port's name)
//   Parameter FPGA_PINNUM=AM31,AM6,H10,AW6
//   [Wire]                           a wire on a net; [Bus] a bus on a bus net
//   Net=clk
//   Points=10 20,40 20               where it is drawn (kept, not read)
//   [Component U1]                   a component of the sheet
//   LibRef=5SGXEA7N2F45C2N           its library reference
//   Library=Altera Stratix V.IntLib  the library that holds it (optional)
//   Footprint=F45                    (optional)
//   Description=...                  (optional)
//   Pin AF7=IOAF7,CLK_100M           a pin: its name, the net on it (none: nothing), and
//   Pin M21=VCC,VCC,Power            "Power" for a power pin
//
// A bus port's net is a bus whose member nets are the net's name followed by each index in
// the port's order (led3, led2, led1, led0).
//
// PCB document:
//
//   [Board]                          at most one: the board's title
//   [Component U1]
//   LibRef=5SGXEA7N2F45C2N
//   Footprint=F45
//   Location=60,40                   where it is placed, in mm (kept, not read)
//   Pad AF7=CLK_100M                 a pad and the net on it (none: nothing)
//
// Component library:
//
//   [Symbol STRATIXV_F45]            a symbol that components may share
//   [Part]                           a part of the last symbol or component, in order
//   Pin AF7=IOAF7                    a pin: its number and name
//   [Component 5SGXEA7N2F45C2N]      a component: its own parts, or Symbol=NAME
//   Symbol=STRATIXV_F45
//   Footprint=F45                    its footprint model (model type PCBLIB)
//   [Footprint F45]                  a footprint
//   Pitch=1                          the distance of neighbouring balls in mm (optional)
//   Pin1 A1=-21.5,21.5               where pad 1 is marked: its ball and position (optional;
//                                    the ball need not be a pad, as at a package's empty corner)
//   Pad AF7=12.5,-3                  a pad and its position in mm
//
// A symbol library holds symbols and components, a footprint library footprints, an
// integrated library all of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "design/DesignText.h"

namespace morvel::host {

struct ParameterData {
  std::string Name;
  std::string Value;
  int Line = 0;
};

struct PortData {
  std::string Name;
  std::string Direction = "Unspecified";
  bool Bus = false;
  int FirstIndex = 0;  // of a bus
  int LastIndex = 0;
  std::string Net;  // never empty once read
  std::vector<ParameterData> Parameters;
  int Line = 0;

  int BitCount() const {
    return Bus ? (FirstIndex > LastIndex ? FirstIndex - LastIndex + 1 : LastIndex - FirstIndex + 1)
               : 1;
  }
  bool Ascending() const { return !Bus || LastIndex >= FirstIndex; }
  // The index of bit i in the port's order.
  int IndexOf(int i) const { return Ascending() ? FirstIndex + i : FirstIndex - i; }
  // "led[3..0]", or the name of a single port.
  std::string Display() const;
  const ParameterData* Parameter(std::string_view name) const;
};

struct WireData {
  bool Bus = false;
  std::string Net;
  std::string Points;
  int Line = 0;
};

struct PinData {
  std::string Number;  // the designator on the component
  std::string Name;
  std::string Net;  // empty: not connected
  bool Power = false;
  int Line = 0;
};

struct ComponentData {
  std::string Designator;
  std::string LibRef;
  std::string Library;
  std::string Footprint;
  std::string Description;
  std::string Location;
  std::vector<PinData> Pins;  // a PCB component's pads
  int Line = 0;
};

struct SchematicData {
  std::string Title;
  std::vector<PortData> Ports;
  std::vector<WireData> Wires;
  std::vector<ComponentData> Components;
};

struct PcbData {
  std::string Title;
  std::vector<ComponentData> Components;
};

struct SymbolPinData {
  std::string Number;
  std::string Name;
  int Line = 0;
};

struct PartData {
  std::string Name;
  std::vector<SymbolPinData> Pins;
  int Line = 0;
};

struct LibComponentData {
  std::string Name;
  std::string Description;
  std::string Symbol;  // the shared symbol whose parts it has, or empty
  std::string Footprint;
  std::vector<PartData> Parts;  // its own parts
  int Line = 0;
};

struct SymbolData {
  std::string Name;
  std::vector<PartData> Parts;
  int Line = 0;
};

struct PadData {
  std::string Number;
  double X = 0;
  double Y = 0;
  int Line = 0;
};

struct FootprintData {
  std::string Name;
  std::string Description;
  double Pitch = 0;  // 0: not given
  std::optional<PadData> Pin1;
  std::vector<PadData> Pads;
  int Line = 0;
};

enum class LibraryKind { Symbols, Footprints, Integrated };

struct LibraryData {
  std::filesystem::path File;
  LibraryKind Kind = LibraryKind::Integrated;
  std::vector<SymbolData> Symbols;
  std::vector<LibComponentData> Components;
  std::vector<FootprintData> Footprints;

  // Without regard to case; null when absent.
  const LibComponentData* FindComponent(std::string_view name) const;
  const FootprintData* FindFootprint(std::string_view name) const;
  // A component's parts: its own, else those of its symbol (empty when the symbol is absent).
  const std::vector<PartData>& PartsOf(const LibComponentData& component) const;
};

// Each parser raises DesignFileError naming the file and the line at fault.
SchematicData ParseSchematic(const std::vector<DesignRecord>& records,
                             const std::filesystem::path& file);
PcbData ParsePcb(const std::vector<DesignRecord>& records, const std::filesystem::path& file);
// The library kind follows the file's extension (.SchLib, .PcbLib, else integrated).
LibraryData ParseLibrary(const std::vector<DesignRecord>& records,
                         const std::filesystem::path& file);
LibraryData LoadLibrary(const std::filesystem::path& file);
LibraryKind LibraryKindOf(const std::filesystem::path& file);

std::vector<DesignRecord> SchematicRecords(const SchematicData& sheet);
std::vector<DesignRecord> PcbRecords(const PcbData& board);
std::vector<DesignRecord> LibraryRecords(const LibraryData& library);

}  // namespace morvel::host
