// Chain descriptions from any text: a text describes a chain or is refused with
// ChainSpecError, and a chain that can be built is found again, device by device, by a scan.
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "CatalogueNames.h"
#include "jtag/ChainFactory.h"
#include "jtag/SimulatedChain.h"

namespace {

using namespace morvel::host::jtag;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<DeviceSpec> specs;
  try {
    specs = ParseChainSpec(text, morvel::fuzz::ResolveCatalogueName);
  } catch (const ChainSpecError&) {
    return 0;
  }
  Check(!specs.empty() && specs.size() <= kMaxChainDevices);
  for (const DeviceSpec& spec : specs)
    Check(spec.IrLength >= kMinIrLength && spec.IrLength <= kMaxIrLength);

  std::unique_ptr<SimulatedChain> chain;
  try {
    chain = std::make_unique<SimulatedChain>(specs);
  } catch (const ChainSpecError&) {
    return 0;
  }
  const ChainLayout found = DiscoverChain(*chain, nullptr);
  Check(found.size() == specs.size());
  for (size_t i = 0; i < found.size(); ++i) {
    Check(found[i].IrLength == specs[i].IrLength);
    Check(specs[i].Kind == DeviceKind::Generic ? !found[i].IdCode
                                               : found[i].IdCode == specs[i].IdCode);
  }
  return 0;
}
