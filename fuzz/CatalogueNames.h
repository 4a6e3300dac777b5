// The device names of the catalogue, resolved as the host resolves the names of a chain text.
#pragma once

#include <optional>
#include <string_view>

#include "jtag/ChainSpec.h"
#include "plugin/data/Catalogue.h"
#include "sdk/Strings.h"

namespace morvel::fuzz {

// Full device names of the catalogue in any letter case, answered as the host's catalogue of
// the plug-in's drivers answers them.
inline std::optional<host::jtag::ResolvedDevice> ResolveCatalogueName(std::string_view name) {
  using namespace morvel::stratix5;
  for (const TDeviceParameters& row : kDevices) {
    if (!SameText(row.FullName, name)) continue;
    host::jtag::ResolvedDevice d;
    d.Name = row.FullName;
    d.IdCode = row.IdCode;
    d.IrLength = static_cast<unsigned>(row.InstructionLength);
    d.BaseName = kBaseNames[row.BaseName].Name;
    d.PackageId = kPackageStrings[row.Package].Id;
    return d;
  }
  return std::nullopt;
}

}  // namespace morvel::fuzz
