// Option definitions files from any bytes: a file loads or is refused with std::runtime_error,
// and the script and command lines of what loaded come out whole, one line per entry, or are
// refused with std::invalid_argument when a value holds what no script can take.
#include <cstdlib>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "plugin/options/FPGAOptions.h"

namespace {

// The device and tool versions a stage passes, chosen by the input's first byte.
constexpr const char* kDevices[] = {"", "5SGXEA7N2F45C2N", "5SGSMD5K2F40C2N"};
constexpr const char* kTools[] = {
    "", "Quartus_sh", "Quartus_map", "Quartus_tan", "!Quartus_sh", "quartus_SH"};

void CheckLines(const morvel::TFPGAOptions& options, bool isCmd, const std::string& device,
                const std::string& tool) {
  morvel::TFPGAStringList lines{"left over"};
  try {
    options.GetLines(isCmd, lines, device, tool);
  } catch (const std::invalid_argument&) {
    return;
  }
  for (const std::string& line : lines)
    if (line.find('\n') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string device = kDevices[data[0] % std::size(kDevices)];
  const std::string tool = kTools[data[0] / std::size(kDevices) % std::size(kTools)];
  const std::string path =
      morvel::fuzz::ScratchDir::Write("Options.xml", data + 1, size - 1).string();

  morvel::TFPGAOptions options(device, tool);
  try {
    options.LoadOptions(path);
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const bool isCmd : {true, false}) CheckLines(options, isCmd, device, tool);
  options.SetParameters(options.GetParameters());
  options.SetDefaults();
  for (int32_t i = 0; i < options.GetOptionCount(); ++i) {
    morvel::TFPGAOption_Abstract* option = options.GetOptionAt(i);
    option->CheckValue(option->GetValue());
    option->GetValues();
    if (std::unique_ptr<morvel::TFPGAOption_Abstract> copy = option->Replicate())
      option->CopyTo(*copy);
  }
  CheckLines(options, true, device, tool);
  return 0;
}
