// The plug-in's device kinds as the host knows them: by name to build a chain or resolve a
// device given on the command line, by IDCODE to name what a remote chain holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/PluginLibrary.h"
#include "jtag/ChainFactory.h"
#include "jtag/ChainSpec.h"
#include "jtag/JtagCable.h"

namespace morvel::host {

class DeviceCatalogue {
 public:
  // Asks one driver of every kind the plug-in offers.
  explicit DeviceCatalogue(PluginLibrary& plugin);

  size_t Count() const { return FDevices.size(); }
  const jtag::ResolvedDevice& Kind(size_t kind) const { return FDevices[kind]; }
  // The kind of a full device name in any letter case.
  std::optional<int32_t> KindOf(std::string_view name) const;
  // The first kind with this IDCODE (the top four revision bits aside).
  std::optional<int32_t> KindOfIdCode(uint32_t idcode) const;
  // How many kinds have this IDCODE (the top four revision bits aside).
  size_t CountOfIdCode(uint32_t idcode) const;
  // With the boundary layout of the kind's description, so that a simulated device's pins
  // are where the plug-in says they are.
  std::optional<jtag::ResolvedDevice> ByName(std::string_view name) const;
  // A chain whose device names and IDCODEs this catalogue resolves, from the chain text given
  // (none: the built-in board); the caller may add a remote address. It keeps a reference to
  // the catalogue.
  jtag::ChainSource Chain(std::optional<std::string> spec = std::nullopt) const;
  // Many kinds share a die and so an IDCODE; the name then says how many.
  std::optional<jtag::KnownDevice> ByIdCode(uint32_t idcode) const;

 private:
  std::shared_ptr<const jtag::BoundaryLayout> Layout(int32_t kind) const;

  PluginLibrary& FPlugin;
  std::vector<jtag::ResolvedDevice> FDevices;
  // Asked on demand, per base name and package: kinds that share both share a description.
  mutable std::map<std::string, std::shared_ptr<const jtag::BoundaryLayout>> FLayouts;
};

// The boundary layout of a boundary-scan entity, read through its dispatch interface; none for
// no entity.
std::shared_ptr<const jtag::BoundaryLayout> ReadBoundaryLayout(const DispatchPtr& entity);

}  // namespace morvel::host
