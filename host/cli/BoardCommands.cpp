// Commands that act on a device of the board through its host device object and driver, as
// the host's own device actions do: state, reset, user code and programming.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "Session.h"
#include "cli/BoardCommands.h"
#include "cli/Cli.h"
#include "jtag/SimulatedChain.h"
#include "sdk/DeviceTypes.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"

namespace morvel::host {

namespace {

// Shared by all four board commands; when it is absent, SelectDevice uses position 0.
const OptionSpec kIndexOption{"index", "N",
                              "the device's chain position (0 nearest TDI, default 0)"};

// The driver answers the bits it sent as a 32-bit integer; a file with more bits would wrap
// that count, and is far more than any device takes.
constexpr uintmax_t kMaxProgramFileBytes = INT32_MAX / 8;

// Any value other than the two known states prints as "None".
const char* StateName(int32_t state) {
  switch (state) {
    case eDeviceState_Reset: return "Reset";
    case eDeviceState_Programmed: return "Programmed";
    default: return "None";
  }
}

// The status bit that the driver's state reports is also set while a device waits for a
// bitstream after a reset, so the state alone can mislead: on its own simulated chain the host
// says what the device really does, over a remote chain what the bit means.
std::string StateMeaning(int32_t state, int32_t index) {
  // When no host is current, or the cable is not a simulated chain, the text falls back to what
  // the status bit means.
  const HostApp* host = HostApp::Current();
  const auto* chain =
      host != nullptr ? dynamic_cast<const jtag::SimulatedChain*>(host->Cable()) : nullptr;
  if (chain != nullptr) return " (simulated device: " + chain->Device(index).Describe() + ")";
  if (state == eDeviceState_Programmed)
    return " (status bit set: configured, or waiting for a bitstream after a reset)";
  if (state == eDeviceState_Reset) return " (status bit clear: not configured)";
  return "";
}

// The 16-byte buffer holds "0x", eight digits and the terminator (11 bytes).
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

// Validates --index against the attached chain's device count. On a two-device chain, --index 2 is
// refused with "positions 0 to 1".
BoardDevice SelectDevice(CommandContext& ctx) {
  HostApp& host = ctx.GetSession().Board();
  const long long index = ctx.GetInt("index", 0);
  const size_t count = host.Cable()->DeviceCount();
  if (index < 0 || static_cast<size_t>(index) >= count)
    throw UsageError("--index " + std::to_string(index) + " is beyond the chain of " +
                     std::to_string(count) + " device" + (count == 1 ? "" : "s") +
                     " (positions 0 to " + std::to_string(count - 1) + ")");
  ComPtr<THostDevice> device = host.DeviceAt(static_cast<size_t>(index));
  // More than one candidate kind means the IDCODE alone cannot tell which driver applies, so the
  // user must name the devices. A position without an IDCODE prints as 0x00000000.
  if (const size_t kinds = host.CandidateKinds(static_cast<size_t>(index)); kinds > 1)
    throw UsageError("position " + std::to_string(index) + " holds IDCODE " +
                     Hex32(host.Cable()->Layout()[static_cast<size_t>(index)].IdCode.value_or(0)) +
                     ", which " + std::to_string(kinds) +
                     " device kinds share: name the chain's devices with --chain (see 'chain "
                     "--help')");
  // A position the plug-in's drivers do not serve has no driver object, and every later call would
  // need one.
  if (!device->Driver())
    throw UsageError("position " + std::to_string(index) + " holds " +
                     host.Cable()->Layout()[static_cast<size_t>(index)].Name +
                     ", which no driver of the plug-in serves");
  // The display name comes from the driver itself, not from the chain layout.
  BoardDevice selected{static_cast<int32_t>(index), device,
                       Call(device->Driver(), dispid::info::GetDeviceName).AsText()};
  return selected;
}

// Returns the state so that RunProgram can choose its exit code from it.
int32_t ShowState(const BoardDevice& d) {
  const int32_t state = Call(d.Device->AsDispatch(), dispid::device::GetDeviceState).AsInt();
  std::printf("Device %d (%s): state %d, %s%s\n", d.Index, d.Name.c_str(), state, StateName(state),
              StateMeaning(state, d.Index).c_str());
  return state;
}

// 0xFFFFFFFF is read as "none set", matching the usercode help text.
uint32_t ShowUserCode(const BoardDevice& d) {
  const uint32_t code = Call(d.Device->Driver(), dispid::driver::ReadUserCode).AsUInt();
  std::printf("Device %d (%s): user code 0x%08X%s\n", d.Index, d.Name.c_str(), code,
              code == 0xFFFFFFFFu ? " (none set)" : "");
  return code;
}

// Hooks the host's progress callback for as long as this object lives. Whether stderr is a
// terminal is decided once here and chooses between the bar and plain lines.
TerminalProgress::TerminalProgress(HostState& state)
    : FState(state), FTerminal(isatty(fileno(stderr)) != 0) {
  FState.OnProgress = [this](const StatusCommand& c) { Command(c); };
}

// Unhooks the callback so the host never calls into a destroyed object through the captured this
// pointer.
TerminalProgress::~TerminalProgress() {
  FState.OnProgress = nullptr;
}

// A Caption starts a new bar at 0%, and each Step counts as exactly one percent. The End pane
// either ends the bar's line or, in a file, prints a "done" line.
void TerminalProgress::Command(const StatusCommand& c) {
  if (c.Pane == dispid::progress::Caption) {
    FCaption = c.Text;
    FPercent = 0;
    Draw();
  } else if (c.Pane == dispid::progress::Step) {
    ++FPercent;
    Draw();
  } else if (c.Pane == dispid::progress::End) {
    if (!FTerminal)
      std::fprintf(stderr, "%s done\n", FCaption.c_str());
    else
      std::fprintf(stderr, "\n");
  }
}

// In a file, lines appear only at multiples of 25 (0, 25, 50, 75, 100). On a terminal the bar is
// 40 columns wide: at 37%, filled is 37*40/100 = 14 hashes followed by 26 spaces, and the carriage
// return redraws the same line.
void TerminalProgress::Draw() {
  if (!FTerminal) {
    // Into a file or pipe: a line every quarter, not a stream of carriage returns.
    if (FPercent % 25 == 0) std::fprintf(stderr, "%s %d%%\n", FCaption.c_str(), FPercent);
    return;
  }
  const int filled = FPercent * 40 / 100;
  std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", FCaption.c_str(), filled,
               "########################################", 40 - filled, "", FPercent);
  std::fflush(stderr);
}

// Every file check runs before the driver is called, so a refused file sends nothing to the
// device.
int32_t ProgramBoardDevice(const BoardDevice& d, const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw std::runtime_error(
        "cannot read " + file + ": " +
        (std::filesystem::is_directory(file, ec) ? "a folder, not a file" : "no such file"));
  // A size that cannot be read reports the system's error message.
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) throw std::runtime_error("cannot read " + file + ": " + ec.message());
  if (size == 0) throw std::runtime_error(file + " is empty: nothing to program");
  // The limit is 268435455 bytes: 268435455 * 8 = 2147483640 bits, which is still below INT32_MAX
  // (2147483647), so the driver's bit count cannot wrap.
  if (size > kMaxProgramFileBytes)
    throw std::runtime_error(file + " holds " + std::to_string(size) +
                             " bytes, more than any device takes (the driver's 32-bit count of "
                             "the bits it sends holds at most " +
                             std::to_string(kMaxProgramFileBytes) + " bytes): nothing was sent");
  // Readability is checked separately, since a regular file of acceptable size may still be
  // unreadable.
  if (access(file.c_str(), R_OK) != 0) throw std::runtime_error("cannot read " + file);
  HostApp* host = HostApp::Current();
  // The progress hook lives for the whole ProgramDevice call, and its destructor unhooks it once
  // the call has returned or thrown.
  const TerminalProgress progress(host->Data());
  const auto start = std::chrono::steady_clock::now();
  // Taken without sign: for any file the driver takes the count fits, and a figure read from
  // a wrapped one must not print as a negative count.
  const uint32_t bits = Call(d.Device->AsDispatch(), dispid::device::ProgramDevice,
                             std::filesystem::absolute(file).string())
                            .AsUInt();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("ProgramDevice: %u bits sent in %.2f seconds", bits, seconds);
  // The guard avoids a division by zero. For example, 1,000,000 bits in 2.00 seconds prints 500.00
  // K Bits/Sec.
  if (seconds > 0) std::printf(" (%.2f K Bits/Sec)", bits / seconds / 1000.0);
  std::printf("\n");
  return static_cast<int32_t>(bits);
}

namespace {

int RunState(CommandContext& ctx) {
  ctx.ExpectArgs(0, 0, "state takes no arguments (choose the device with --index N)");
  ShowState(SelectDevice(ctx));
  return kExitOk;
}

// The exit code follows the driver's answer to the reset, but the state is printed either way.
int RunReset(CommandContext& ctx) {
  ctx.ExpectArgs(0, 0, "reset takes no arguments (choose the device with --index N)");
  const BoardDevice d = SelectDevice(ctx);
  const bool reset = Call(d.Device->AsDispatch(), dispid::device::ResetDevice).AsBool();
  std::printf("ResetDevice: %s\n", reset ? "true" : "false");
  ShowState(d);
  return reset ? kExitOk : kExitFailure;
}

int RunUserCode(CommandContext& ctx) {
  ctx.ExpectArgs(0, 0, "usercode takes no arguments (choose the device with --index N)");
  ShowUserCode(SelectDevice(ctx));
  return kExitOk;
}

// Success is judged by the state read after programming, not by the number of bits sent.
int RunProgram(CommandContext& ctx) {
  ctx.ExpectArgs(1, 1, "program takes one FILE.rbf");
  const BoardDevice d = SelectDevice(ctx);
  ProgramBoardDevice(d, ctx.Args()[0]);
  return ShowState(d) == eDeviceState_Programmed ? kExitOk : kExitFailure;
}

const char* const kBoardHelp =
    "\n\nThe device is a position of the board's JTAG chain, chosen with --index N (0 nearest\n"
    "TDI); see 'chain' for the board, --chain to describe another and --remote HOST:PORT to\n"
    "work on the chain of a remote bit-bang server.";

// The driver's state is its status bit, which is also set while a device waits for a
// bitstream after a reset; the texts say so rather than call such a device programmed.
const char* const kStateMeaningHelp =
    "\n\nThe driver's state is the device's status bit: 1 (Reset) when it is clear, 2\n"
    "(Programmed) when it is set, which it is both once the device is configured and while it\n"
    "waits for a bitstream after a reset. On the simulated chain the host adds what the device\n"
    "really does (waiting for a bitstream, configured with its user code, or a configuration\n"
    "error and why); over --remote it cannot know, and says what the bit means.";

// These strings are defined before the registrations below, so they are initialised first. Their
// c_str() pointers stay valid because the strings live for the whole program.
const std::string kStateHelp =
    std::string("Asks the driver for the device's configuration state and prints it.") +
    kStateMeaningHelp + kBoardHelp;
const std::string kResetHelp =
    std::string(
        "Resets the device: it drops its configuration and waits in configuration mode for\n"
        "a bitstream. The driver answers true when it then reads the status bit set, which\n"
        "it is while the device waits, so the state printed afterwards is 2 (Programmed)\n"
        "although the device holds no design until it is programmed. Exits with 1 when the\n"
        "reset fails.") +
    kStateMeaningHelp + kBoardHelp;
const std::string kUserCodeHelp =
    std::string("Reads the device's 32-bit user code; all ones when no configuration set one.") +
    kBoardHelp;
const std::string kProgramHelp =
    std::string(
        "Programs the device from a raw bit file, with a progress bar, then prints the\n"
        "bits sent, the time and the transfer rate, and the device state. Only a bitstream\n"
        "built for the device (its IDCODE in the file's header, a payload of the length and\n"
        "CRC the header gives) configures it; anything else ends in a configuration error.\n"
        "Exits with 1 when the device is not programmed afterwards. A file of more than\n") +
    std::to_string(kMaxProgramFileBytes) +
    " bytes, more than any device takes, is refused before it is sent." + kStateMeaningHelp +
    kBoardHelp;

// Each registration adds its command to the command list during static initialisation.
const CommandRegistration kState({"state",
                                  "",
                                  "the configuration state of a device",
                                  kStateHelp.c_str(),
                                  {kIndexOption},
                                  RunState});
const CommandRegistration kReset(
    {"reset", "", "reset a device", kResetHelp.c_str(), {kIndexOption}, RunReset});
const CommandRegistration kUserCode({"usercode",
                                     "",
                                     "read a device's user code",
                                     kUserCodeHelp.c_str(),
                                     {kIndexOption},
                                     RunUserCode});
const CommandRegistration kProgram({"program",
                                    "FILE.rbf",
                                    "program a device from a raw bit file",
                                    kProgramHelp.c_str(),
                                    {kIndexOption},
                                    RunProgram});

}  // namespace
}  // namespace morvel::host
