// Vendor tool lookups through the host.
#include "plugin/flow/VendorTools.h"

#include <filesystem>
#include <fstream>

#include "plugin/flow/ProcessFlow.h"
#include "plugin/flow/QuartusVersion.h"
#include "sdk/DriverDispIds.h"
#include "sdk/Errors.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/Strings.h"

namespace morvel {

namespace {

// An unopenable list throws OleError. Each line is kept trimmed, blank ones included, and compared
// whole by Listed.
std::vector<std::string> ReadList(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw OleError(E_FAIL, "Cannot read the version list " + file.string());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(Trim(line));
  return lines;
}

// Comparison ignores case, so "v9.1" matches "V9.1".
bool Listed(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& entry : list)
    if (SameText(entry, text)) return true;
  return false;
}

// Only the first line is read, with a trailing carriage return removed; an empty file gives an
// empty string.
std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw OleError(E_FAIL, "Cannot read " + file.string());
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The Actel designer's version: the first line of "verinfo" in "../adm" next to the tool,
// accepted when the host lists it.
std::optional<std::string> ActelVersion() {
  // Gives no version when the tool path is empty, verinfo is absent, the version list is absent,
  // or the version is not listed. FirstLine and ReadList can still throw on a file that exists but
  // can't be read.
  const std::string tool = ToolPath("Actel", "designer");
  if (tool.empty()) return std::nullopt;
  const auto verinfo = std::filesystem::path(tool).parent_path() / ".." / "adm" / "verinfo";
  std::error_code ec;
  if (!std::filesystem::exists(verinfo, ec)) return std::nullopt;
  const std::string version = Trim(FirstLine(verinfo));
  const auto list = std::filesystem::path(HostSystemFolder()) / "ACTELVersions.Txt";
  if (!std::filesystem::exists(list, ec) || !Listed(ReadList(list), version)) return std::nullopt;
  return version;
}

// Without a tool manager, the text helper gives an empty string and the flag helper gives false.
std::string ManagerText(DISPID id, const std::string& vendor) {
  DispatchPtr manager = VendorToolManager();
  return manager ? Call(manager, id, vendor).AsText() : std::string();
}

bool ManagerFlag(DISPID id, const std::string& vendor) {
  DispatchPtr manager = VendorToolManager();
  return manager && Call(manager, id, vendor).AsBool();
}

}  // namespace

// Each step of the chain (host client, FPGAFlow server module, tool manager) can be absent, and
// any gap gives null.
DispatchPtr VendorToolManager() {
  DispatchPtr client = HostClient();
  if (!client) return nullptr;
  DispatchPtr server = Call(client, dispid::client::GetServerModule, "FPGAFlow").AsObject();
  if (!server) return nullptr;
  return Call(server, dispid::fpgaflow::GetVendorToolManager).AsObject();
}

// An empty path means no manager was found or the manager knows no such tool.
std::string ToolPath(const std::string& vendor, const std::string& tool) {
  DispatchPtr manager = VendorToolManager();
  return manager ? Call(manager, dispid::vendortools::ToolPath, vendor, tool).AsText()
                 : std::string();
}

// The readme is looked for two folders above the tool; for example ".../quartus/bin/quartus_sh"
// gives ".../quartus/readme.txt". Its existence is not tested first, so a missing readme surfaces
// as FirstLine's OleError.
TQuartusVersion QuartusVersion() {
  TQuartusVersion version;
  const std::string tool = ToolPath("Altera", "Quartus_Cmd");
  if (tool.empty()) return version;
  const auto readme = std::filesystem::path(tool).parent_path().parent_path() / "readme.txt";
  const std::optional<std::string> text = ParseQuartusReadmeLine(FirstLine(readme));
  if (!text) return version;
  // Text is set from the parsed line even when the version is not listed; only Found reflects the
  // host's list.
  version.Text = *text;
  version.Found =
      Listed(ReadList(std::filesystem::path(HostSystemFolder()) / "AlteraVersions.Txt"), *text);
  return version;
}

double QuartusVersionNumberOfHost() {
  const TQuartusVersion version = QuartusVersion();
  // An unlisted version reaches QuartusVersionNumber as nullopt, the same as no version at all.
  return QuartusVersionNumber(version.Found ? std::optional<std::string>(version.Text)
                                            : std::nullopt);
}

// The vendor name is matched ignoring case. Altera and Actel versions are only given when the host
// lists them, and an unknown vendor gives an empty string.
std::string VendorToolVersion(const std::string& vendor) {
  if (SameText(vendor, "Altera")) {
    const TQuartusVersion version = QuartusVersion();
    return version.Found ? version.Text : std::string();
  }
  if (SameText(vendor, "Xilinx") || SameText(vendor, "Lattice"))
    return ManagerText(dispid::vendortools::Version, vendor);
  if (SameText(vendor, "Actel")) return ActelVersion().value_or(std::string());
  return {};
}

// The vendor name comes from the driver; without a driver, no version is given.
std::string TFlowStage_WithDriver::VendorToolVersion() {
  if (FDriver == nullptr) return {};
  return morvel::VendorToolVersion(Call(FDriver, dispid::info::GetVendorName).AsText());
}

std::string VendorToolsDescriptor(const std::string& vendor) {
  if (SameText(vendor, "Altera")) return "Altera Quartus II";
  if (SameText(vendor, "Actel")) return "ACTEL LiberoIDE";
  if (SameText(vendor, "Xilinx") || SameText(vendor, "Lattice"))
    return ManagerText(dispid::vendortools::Descriptor, vendor);
  return {};
}

// An unknown vendor counts as present, and in VendorToolsUpToDate as up to date.
bool VendorToolsPresent(const std::string& vendor) {
  if (SameText(vendor, "Altera")) return !ToolPath("Altera", "Quartus_Cmd").empty();
  if (SameText(vendor, "Actel")) return !ToolPath("Actel", "designer").empty();
  if (SameText(vendor, "Xilinx") || SameText(vendor, "Lattice"))
    return ManagerFlag(dispid::vendortools::Present, vendor);
  return true;
}

bool VendorToolsUpToDate(const std::string& vendor) {
  // Altera and Actel count as up to date only when their version appears in the host's list file.
  if (SameText(vendor, "Altera")) return QuartusVersion().Found;
  if (SameText(vendor, "Actel")) return ActelVersion().has_value();
  if (SameText(vendor, "Xilinx") || SameText(vendor, "Lattice"))
    return ManagerFlag(dispid::vendortools::UpToDate, vendor);
  return true;
}

}  // namespace morvel
