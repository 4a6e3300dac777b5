// The host's view of the plug-in's device kinds.
#include "core/DeviceCatalogue.h"

#include <unordered_map>

#include "sdk/BsdlTypes.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/Strings.h"

namespace morvel::host {

// One driver is created per kind index from 0 to DriverCount()-1, and its name, IDCODE,
// instruction length, base name and package id are copied. The driver is released at the end of
// each iteration, so position in FDevices equals the kind index, and later code makes a fresh
// driver from that index when it needs one.
DeviceCatalogue::DeviceCatalogue(PluginLibrary& plugin) : FPlugin(plugin) {
  const int32_t count = plugin.DriverCount();
  FDevices.reserve(static_cast<size_t>(count));
  for (int32_t kind = 0; kind < count; ++kind) {
    const DispatchPtr driver = plugin.CreateDriver(kind);
    jtag::ResolvedDevice d;
    d.Name = Call(driver, dispid::info::GetDeviceName).AsText();
    d.IdCode = Call(driver, dispid::info::GetIdCode).AsUInt();
    d.IrLength = static_cast<unsigned>(Call(driver, dispid::info::GetInstructionLength).AsInt());
    d.BaseName = Call(driver, dispid::info::GetBaseName).AsText();
    d.PackageId = Call(driver, dispid::info::GetPackageId).AsText();
    FDevices.push_back(std::move(d));
  }
}

// A linear scan in kind order, so when two kinds share a name in any letter case, the lower index
// is returned.
std::optional<int32_t> DeviceCatalogue::KindOf(std::string_view name) const {
  for (size_t kind = 0; kind < FDevices.size(); ++kind)
    if (SameText(FDevices[kind].Name, name)) return static_cast<int32_t>(kind);
  return std::nullopt;
}

// The mask drops the top four bits of both sides. For example, a kind listed as 0x12345093 matches
// a chain that reports 0x22345093.
std::optional<int32_t> DeviceCatalogue::KindOfIdCode(uint32_t idcode) const {
  for (size_t kind = 0; kind < FDevices.size(); ++kind)
    // The top four bits are the die's revision.
    if ((FDevices[kind].IdCode & 0x0FFFFFFFu) == (idcode & 0x0FFFFFFFu))
      return static_cast<int32_t>(kind);
  return std::nullopt;
}

// Uses the same mask as KindOfIdCode but counts every kind instead of stopping at the first.
// ByIdCode uses this count to tell a unique match from a shared die.
size_t DeviceCatalogue::CountOfIdCode(uint32_t idcode) const {
  size_t count = 0;
  for (const jtag::ResolvedDevice& d : FDevices)
    count += (d.IdCode & 0x0FFFFFFFu) == (idcode & 0x0FFFFFFFu) ? 1 : 0;
  return count;
}

// Both lambdas capture this, so the catalogue must outlive the returned source and any copy of its
// Resolve and Lookup.
jtag::ChainSource DeviceCatalogue::Chain(std::optional<std::string> spec) const {
  jtag::ChainSource source;
  source.Spec = std::move(spec);
  source.Resolve = [this](std::string_view name) { return ByName(name); };
  source.Lookup = [this](uint32_t idcode) { return ByIdCode(idcode); };
  return source;
}

// Works on a copy of the kind's entry, so FDevices itself never holds a Boundary; the layout is
// attached only to what is returned.
std::optional<jtag::ResolvedDevice> DeviceCatalogue::ByName(std::string_view name) const {
  const auto kind = KindOf(name);
  if (!kind) return std::nullopt;
  jtag::ResolvedDevice found = FDevices[static_cast<size_t>(*kind)];
  found.Boundary = Layout(*kind);
  return found;
}

// The cache key is the base name followed by the package id. A driver is created only on a miss. A
// null layout, from a driver with no entity, is cached as well, so that driver is not asked again.
std::shared_ptr<const jtag::BoundaryLayout> DeviceCatalogue::Layout(int32_t kind) const {
  const jtag::ResolvedDevice& d = FDevices[static_cast<size_t>(kind)];
  const std::string key = d.BaseName + d.PackageId;
  const auto it = FLayouts.find(key);
  if (it != FLayouts.end()) return it->second;
  const DispatchPtr driver = FPlugin.CreateDriver(kind);
  auto layout = ReadBoundaryLayout(Call(driver, dispid::info::GetBSDLEntity).AsObject());
  FLayouts.emplace(key, layout);
  return layout;
}

std::shared_ptr<const jtag::BoundaryLayout> ReadBoundaryLayout(const DispatchPtr& entity) {
  if (!entity) return nullptr;
  namespace b = dispid::bsdl;
  auto layout = std::make_shared<jtag::BoundaryLayout>();
  layout->Length = static_cast<unsigned>(Call(entity, b::Entity_GetBoundaryLength).AsInt());
  // Cells name their pin by port; the port's ball comes from the scan pins.
  std::unordered_map<std::string, size_t> pinOfPort;
  // Only the first scan pin of each port name that has at least one boundary cell gets a slot. A
  // pin's index in layout->Pins is its order of first appearance, and each slot starts with just
  // the pin's number.
  const int32_t pins = Call(entity, b::Entity_GetPinCount).AsInt();
  for (int32_t i = 0; i < pins; ++i) {
    const DispatchPtr pin = Call(entity, b::Entity_GetPin, i).AsObject();
    const std::string port = Call(pin, b::ScanPin_GetPinName).AsText();
    if (Call(pin, b::ScanPin_GetBoundaryCellCount).AsInt() == 0 || pinOfPort.count(port) != 0)
      continue;
    pinOfPort.emplace(port, layout->Pins.size());
    layout->Pins.push_back({Call(pin, b::ScanPin_GetPinNumber).AsText()});
  }
  const int32_t cells = Call(entity, b::Entity_GetBoundaryCellCount).AsInt();
  for (int32_t i = 0; i < cells; ++i) {
    const DispatchPtr cell = Call(entity, b::Entity_GetBoundaryCell, i).AsObject();
    // A cell whose port is not in the map is dropped. That covers both an unknown port and a port
    // whose pins have no boundary cells.
    const auto it = pinOfPort.find(Call(cell, b::Cell_GetPortId).AsText());
    if (it == pinOfPort.end()) continue;
    jtag::BoundaryPin& pin = layout->Pins[it->second];
    const int32_t number = Call(cell, b::Cell_GetCellNumber).AsInt();
    // Input, clock and observe-only cells set Input. Output2 and Output3 cells set Output, the
    // control cell and the disable level. A BiDir cell sets both Input and the output fields. If a
    // port has several cells of one kind, the last one read wins.
    switch (static_cast<TCellFunction>(Call(cell, b::Cell_GetCellFunction).AsInt())) {
      case eCellFunction_Input:
      case eCellFunction_Clock:
      case eCellFunction_ObserveOnly: pin.Input = number; break;
      case eCellFunction_BiDir: pin.Input = number; [[fallthrough]];
      case eCellFunction_Output2:
      case eCellFunction_Output3:
        pin.Output = number;
        pin.Control = Call(cell, b::Cell_GetControlCellNumber).AsInt();
        pin.DisableLevel = Call(cell, b::Cell_GetDisableValue).AsInt() == eBit_1;
        break;
      default: break;
    }
  }
  return layout;
}

std::optional<jtag::KnownDevice> DeviceCatalogue::ByIdCode(uint32_t idcode) const {
  const auto kind = KindOfIdCode(idcode);
  if (!kind) return std::nullopt;
  const jtag::ResolvedDevice& first = FDevices[static_cast<size_t>(*kind)];
  const size_t matches = CountOfIdCode(idcode);
  // The name and IR length come from the lowest matching kind. For example, with three matches
  // named A, B and C, the name becomes "any of 3 kinds, such as A".
  jtag::KnownDevice known{first.Name, first.IrLength};
  if (matches > 1)
    known.Name = "any of " + std::to_string(matches) + " kinds, such as " + first.Name;
  return known;
}

}  // namespace morvel::host
