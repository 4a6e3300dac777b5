// The host state of one run.
#include "Session.h"

#include <algorithm>
#include <cstdio>

#include "cli/Cli.h"
#include "cli/FlowActions.h"
#include "jtag/ChainFactory.h"
#include "sdk/Platform.h"

namespace morvel::host {

namespace {
// Each registration appends its option to the global list in Cli.cpp during static initialisation,
// so these six appear in help in the order they are defined here.
const GlobalOptionRegistration kPluginOption({"plugin", "FILE",
                                              "load this plug-in file before the installed ones"});
const GlobalOptionRegistration kChainOption(
    {"chain", "SPEC", "the simulated JTAG chain: device names, generic:N (see chain --help)"});
const GlobalOptionRegistration kRemoteOption({"remote", "HOST:PORT",
                                              "use the chain of a remote bit-bang server instead"});
const GlobalOptionRegistration kQuartusOption(
    {"quartus", "DIR",
     "the Quartus installation to build with (default: $QUARTUS_ROOTDIR, else the bundled one)"});
// A null value name makes this a flag: the parser refuses "--hold-reset=x" and stores an empty
// string as its value.
const GlobalOptionRegistration kHoldResetOption(
    {"hold-reset", nullptr,
     "hold the simulated board's reset button (ball L27 of device 0) down: a design it resets "
     "stands still"});
const GlobalOptionRegistration kHostStateOption(
    {"host-state", nullptr, "print the host's panels, status bar and dialogs afterwards"});
}  // namespace

Session::Session(const std::map<std::string, std::vector<std::string>>& options)
    : FOptions(options) {}

Session::~Session() = default;

// When an option is repeated, the last value wins: "--chain a --chain b" gives "b". An option that
// was never given, or a flag, yields an empty string.
std::string Session::Option(const std::string& name) const {
  const auto it = FOptions.find(name);
  return it == FOptions.end() || it->second.empty() ? std::string() : it->second.back();
}

// Builds the host lazily on the first call and returns the same object on every later call. A
// failing start resets FHost before throwing, so no half-configured host is left behind for
// HostStarted or a later call to find.
HostApp& Session::Host() {
  if (!FHost) {
    HostApp::Options options;
    // The terminal is the host's screen: messages a user must see are printed.
    options.Interactive = true;
    options.QuartusFolder = Option("quartus");
    FHost = std::make_unique<HostApp>(options);
    // The rack's instruments ask the FPGA flow for builds and downloads.
    InstallFlowActions(*FHost);
    // Dialogs appear as they happen, as they would on screen.
    FHost->Data().OnDialog = [](const DialogRecord& d) {
      std::fprintf(stderr, "[dialog] %s: %s\n", d.Caption.c_str(), d.Text.c_str());
    };
    // Only an explicit --quartus folder is checked. If no vendor tool entry's name begins with the
    // ALTERA prefix, the folder gave no Quartus tools, and the run stops with a usage error
    // instead of failing later in a build.
    if (!options.QuartusFolder.empty() &&
        std::none_of(FHost->Data().VendorToolPaths.begin(), FHost->Data().VendorToolPaths.end(),
                     [](const auto& tool) { return tool.first.rfind("ALTERA\n", 0) == 0; })) {
      FHost.reset();
      throw UsageError("--quartus " + options.QuartusFolder.string() +
                       " holds no Quartus tools in bin/ (quartus_sh, quartus_map, ...)");
    }
    // Startup warnings go to stderr through Printable, after the Quartus check has passed.
    for (const std::string& warning : FHost->StartupWarnings())
      std::fprintf(stderr, "morvel-host: warning: %s\n", Printable(warning).c_str());
    const std::string plugin = Option("plugin");
    if (!plugin.empty()) {
      std::error_code ec;
      // The error_code overloads do not throw, so a missing or unreadable path simply tests false
      // and falls through to the "no such file" text.
      if (!std::filesystem::is_regular_file(plugin, ec)) {
        FHost.reset();
        throw UsageError("--plugin " + plugin + ": " +
                         (std::filesystem::is_directory(plugin, ec) ? "a folder, not a plug-in file"
                                                                    : "no such file"));
      }
      // The path is made absolute against the current directory, then split into folder and file
      // name. It is inserted at the front of the registry so that it loads before the installed
      // plug-ins.
      const std::filesystem::path file = std::filesystem::absolute(plugin);
      auto& registry = FHost->Data().Registry;
      registry.insert(registry.begin(), RegistryItem{file.parent_path(), file.filename(), false});
    }
  }
  return *FHost;
}

namespace {

// Without --chain the catalogue receives nullopt and picks its default chain. --remote only adds
// the server address; it keeps the device description the catalogue resolved.
jtag::ChainSource SourceFromOptions(const Session& session, const DeviceCatalogue& catalogue) {
  jtag::ChainSource source = catalogue.Chain(
      session.Flag("chain") ? std::optional<std::string>(session.Option("chain")) : std::nullopt);
  if (session.Flag("remote")) source.Remote = session.Option("remote");
  return source;
}

// Bad option values are usage errors; a server that cannot be reached or a chain that does not
// match its description are failures (JtagError passes).
template <class F>
auto WithUsageErrors(F&& build) {
  // Only the two listed exception types are translated. Any std::invalid_argument thrown while
  // building is reported against --remote, and everything else, JtagError included, propagates
  // unchanged.
  try {
    return build();
  } catch (const jtag::ChainSpecError& e) {
    throw UsageError(std::string("--chain: ") + e.what());
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("--remote: ") + e.what());
  }
}

// The board's reset button is the simulated board's: a remote chain's board is the server's.
void CheckHoldReset(const Session& session) {
  // Runs before any chain is opened, so the conflicting options are refused without connecting to
  // a server.
  if (session.Flag("hold-reset") && session.Flag("remote"))
    throw UsageError(
        "--hold-reset holds the simulated board's reset button; the chain at --remote is "
        "another process's board (give --hold-reset to its serve-chain)");
}

// Only a simulated cable can hold reset. The cast yields null for a remote cable, so --hold-reset
// leaves it alone.
void ApplyHoldReset(const Session& session, jtag::JtagCable& cable) {
  if (auto* chain = dynamic_cast<jtag::SimulatedChain*>(&cable);
      chain && session.Flag("hold-reset"))
    chain->HoldReset(true);
}

}  // namespace

// Opens and attaches the chain only while the host has no cable. Later calls return the same host
// with its chain already attached.
HostApp& Session::Board() {
  HostApp& host = Host();
  if (host.Cable() == nullptr) {
    CheckHoldReset(*this);
    const jtag::ChainSource source = SourceFromOptions(*this, host.Catalogue());
    std::unique_ptr<jtag::JtagCable> cable =
        WithUsageErrors([&] { return jtag::OpenChain(source); });
    ApplyHoldReset(*this, *cable);
    host.AttachChain(std::move(cable),
                     source.Remote ? "remote bit-bang " + *source.Remote : "simulated chain");
  }
  return host;
}

// Each call builds a new simulated chain that is not attached to the host. Only the spec and
// resolver are used, so --remote has no effect here.
std::unique_ptr<jtag::SimulatedChain> Session::BuildSimulatedChain() {
  const jtag::ChainSource source = SourceFromOptions(*this, Host().Catalogue());
  auto chain =
      WithUsageErrors([&] { return jtag::BuildSimulatedChain(source.Spec, source.Resolve); });
  ApplyHoldReset(*this, *chain);
  return chain;
}

// The host signals a bad device text with std::invalid_argument; it becomes a usage error so that
// it is reported as bad input.
std::pair<int32_t, DispatchPtr> Session::ResolveDevice(const std::string& text) {
  try {
    return Host().ResolveDevice(text);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
}

}  // namespace morvel::host
