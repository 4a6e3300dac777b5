// The Stratix V JTAG routines.
#include "plugin/jtag/StratixJtag.h"

#include <fstream>
#include <optional>
#include <vector>

#include "sdk/Clock.h"
#include "sdk/Errors.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/IniFile.h"
#include "sdk/JTagChannel.h"
#include "sdk/Param.h"
#include "sdk/StatusBitTable.h"
#include "sdk/Strings.h"
#include "sdk/TapState.h"

namespace morvel::stratix5 {

namespace jtag = dispid::jtag;

namespace {

// Marked noreturn, so Check's failure branch needs no value or return after it; the message
// carries the HRESULT's own description.
[[noreturn]] void PinFailure(HRESULT hr) {
  throw OleError(hr, "The JTAG channel's pin operation failed with " + DescribeResult(hr));
}

// Turns every failed pin call into an exception, so a routine either finishes its pin sequence or
// ends there, and TChannelSession then closes the channel.
inline void Check(HRESULT hr) {
  if (FAILED(hr)) [[unlikely]]
    PinFailure(hr);
}

// Raises E_NOINTERFACE for a channel without the pin-level interface; SampleStatus and
// ProgramDevice call it before opening a session, so such a channel is never opened.
ComPtr<IJTagChannelPins> PinsOf(const DispatchPtr& channel) {
  ComPtr<IJTagChannelPins> pins = channel.Query<IJTagChannelPins>(IID_IJTagChannelPins);
  if (!pins) throw OleError(E_NOINTERFACE, "The JTAG channel has no pin-level interface");
  return pins;
}

// Open and Close of the channel as one guard: an error on the way closes the channel too.
class TChannelSession {
 public:
  // FOpen is set only after Open returns, so a failing Open never leads the destructor to call
  // Close.
  explicit TChannelSession(const DispatchPtr& channel) : FChannel(channel) {
    Call(FChannel, jtag::Open);
    FOpen = true;
  }
  TChannelSession(const TChannelSession&) = delete;
  TChannelSession& operator=(const TChannelSession&) = delete;
  // Destructors are noexcept by default, so a Close error thrown here would terminate the program.
  ~TChannelSession() {
    if (!FOpen) return;
    try {
      Call(FChannel, jtag::Close);
    } catch (...) {
      // The error that ended the routine is the one to report.
    }
  }
  // FOpen is cleared before Close, so a Close that raises is not tried a second time by the
  // destructor.
  void Close() {
    FOpen = false;
    Call(FChannel, jtag::Close);
  }

 private:
  DispatchPtr FChannel;
  bool FOpen = false;
};

// The pin steps of programming, each ending with WritePins.
struct PinSteps {
  // Borrowed from the ComPtr in ProgramDevice, which outlives every PinSteps value made there.
  IJTagChannelPins* Pins;
  void Low() const {
    Check(Pins->SetTCK(0));
    Check(Pins->WritePins());
  }
  // TDI changes only while TCK is low; High then gives the rising edge on which JTAG samples TDI.
  void Data(int32_t bit) const {
    Check(Pins->SetTCK(0));
    Check(Pins->SetTDI(bit));
    Check(Pins->WritePins());
  }
  void High() const {
    Check(Pins->SetTCK(1));
    Check(Pins->WritePins());
  }
};

// Null without the host's device manager, and no device call is made then.
DispatchPtr FamilyObject(const std::string& family) {
  DispatchPtr devices = HostDeviceManager();
  if (!devices) return nullptr;
  return Call(devices, dispid::devices::GetDeviceFamily, family).AsObject();
}

// A Boolean family parameter; an absent one is false, one that is no Boolean an error.
bool FamilyFlag(const DispatchPtr& family, const char* name) {
  // Blank or absent text is false before AsBool is reached, so "  " gives false rather than an
  // error.
  const std::string text = Call(family, dispid::family::GetParameter, name).AsText();
  return !Trim(text).empty() && Variant::Text(text).AsBool();
}

}  // namespace

uint8_t SampleStatus(std::string_view baseName, std::string_view packageId,
                     const DispatchPtr& channel, int32_t index) {
  if (!channel) return 0;
  const ComPtr<IJTagChannelPins> pins = PinsOf(channel);
  TChannelSession session(channel);
  // Loads the status instruction for the device at index, then moves from IDLE into DRSHIFT.
  Call(channel, jtag::SetInstruction, kInstructionStatus, index);
  Call(channel, jtag::MoveState, TapState::Idle, TapState::DrShift);
  const std::optional<StatusBitLayout> layout = FindStatusBitLayout(baseName, packageId);
  if (!layout) {
    // The TAP stays in DRSHIFT, as the device was left when no position was known.
    session.Close();
    return 0;
  }
  // The bypass bits of the devices nearer TDO come first.
  const int32_t count =
      layout->BitPosition() + Call(channel, jtag::GetDeviceCount).AsInt() - 1 - index;
  Check(pins->SetTDI(0));
  // TMS 0 keeps the TAP in DRSHIFT while each clock shifts one bit, with TDI held at 0.
  for (int32_t i = 0; i < count; ++i) Call(channel, jtag::ClockTMS, 0);
  Check(pins->ReadPins());
  // The flush comes between ReadPins and GetTDO, so the bit fetched is the one at the counted
  // position.
  Call(channel, jtag::Flush);
  uint8_t sampled = 0;
  Check(pins->GetTDO(&sampled));
  // TMS 1 leaves DRSHIFT for DREXIT1, the state that MoveState starts from.
  Call(channel, jtag::ClockTMS, 1);
  Call(channel, jtag::MoveState, TapState::DrExit1, TapState::Idle);
  session.Close();
  return sampled;
}

TDeviceState DeviceState(std::string_view baseName, std::string_view packageId,
                         const DispatchPtr& channel, int32_t index) {
  // Any nonzero sample counts as programmed; a missing channel or bit layout gives 0 and so Reset.
  return SampleStatus(baseName, packageId, channel, index) != 0 ? eDeviceState_Programmed
                                                                : eDeviceState_Reset;
}

int32_t FamilyClockCycles(const std::string& family) {
  for (const PluginRegistryItem& item : PluginRegistryItems()) {
    const size_t slash = item.File.find_last_of('/');
    // The folder is the registry file's path up to its last slash, so "a/b/x.dll" gives "a/b/"; a
    // file name without a slash falls back to item.Folder.
    const std::string folder =
        slash == std::string::npos ? item.Folder : item.File.substr(0, slash + 1);
    const TIniFile ini(folder + "MorvelConfig.ini");
    if (!ini.Exists() || !SameText(ini.ReadString("General", "DeviceFamily"), family)) continue;
    const std::string cycles = ini.ReadString("ClockCore", "Cycles");
    // A file of the family without a Cycles value does not end the search; a later file may still
    // give one.
    if (cycles.empty()) continue;
    int64_t value = 0;
    // A bad or out-of-range value ends the search at once with -1; with -1 the preamble loop in
    // ProgramDevice runs no clocks.
    if (!ParseHostInteger(cycles, value) || value < INT32_MIN || value > INT32_MAX) return -1;
    return static_cast<int32_t>(value);
  }
  return kDefaultClockCycles;
}

int32_t ProgramDevice(TAbstractDeviceInformation& driver, const std::string& fileName,
                      const DispatchPtr& channel, int32_t index) {
  if (!channel || !FileExists(fileName)) return 0;
  const ComPtr<IJTagChannelPins> pins = PinsOf(channel);
  // The whole file at once: a full-size bit file is tens of megabytes.
  std::vector<uint8_t> buffer;
  {
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) throw OleError(E_FAIL, "Cannot read the programming file " + fileName);
    // The stream was opened at its end, so tellg gives the file size; a failed tellg gives -1.
    const std::streamoff size = in.tellg();
    if (size < 0) throw OleError(E_FAIL, "Cannot read the programming file " + fileName);
    // Checked before the buffer is sized and before the session opens, so an oversized file causes
    // no JTAG traffic.
    if (size > kMaxProgramFileBytes)
      throw OleError(E_FAIL, "The programming file " + fileName + " holds " + std::to_string(size) +
                                 " bytes, more than any device takes: nothing was sent");
    buffer.resize(static_cast<size_t>(size));
    in.seekg(0);
    // A zero-byte file skips the read and still gets the preamble and trailer, answering 0.
    if (size > 0 && !in.read(reinterpret_cast<char*>(buffer.data()), size))
      throw OleError(E_FAIL, "Cannot read the programming file " + fileName);
  }
  // Cannot wrap: at most INT32_MAX / 8 bytes times 8 stays at or below INT32_MAX.
  const auto result = static_cast<int32_t>(buffer.size() * 8);
  const std::string family = driver.GetFamilyName();
  const int32_t cycles = FamilyClockCycles(family);

  TChannelSession session(channel);
  Call(channel, jtag::Flush);
  WaitMilliseconds(40);
  // Without the host's device manager or the family, the family's defaults apply.
  const DispatchPtr familyObject = FamilyObject(family);
  // Active disengage is sent only when the family object exists and its flag is true.
  if (familyObject && FamilyFlag(familyObject, "ND_ActiveDisengage")) {
    Call(channel, jtag::GotoState, TapState::Idle);
    Call(channel, jtag::SetInstruction, kInstructionActiveDisengage, index);
  }
  Call(channel, jtag::GotoState, TapState::Idle);
  Call(channel, jtag::SetInstruction, kInstructionConfigure, index);
  WaitMilliseconds(1000);

  const PinSteps step{pins.Get()};
  // TDI is set to 1 before entering DRSHIFT, so each preamble clock (Low then High) shifts a 1.
  Check(pins->SetTDI(1));
  Check(pins->WritePins());
  Call(channel, jtag::MoveState, TapState::Idle, TapState::DrShift);
  for (int32_t i = 0; i < cycles; ++i) {
    step.Low();
    step.High();
  }
  // All three pins are lowered in one write before the data starts.
  Check(pins->SetTDI(0));
  Check(pins->SetTMS(0));
  Check(pins->SetTCK(0));
  Check(pins->WritePins());

  TProgressGuard progress("Programming Device Via JTAG...", static_cast<int64_t>(buffer.size()));
  // Compared with the byte index p, so the first skip bytes are not sent but each still advances
  // the progress.
  int64_t skip = 0;
  if (familyObject &&
      Call(familyObject, dispid::family::HasParameter, "ND_ProgramBitsToIgnore").AsBool())
    skip = Call(familyObject, dispid::family::GetParameter, "ND_ProgramBitsToIgnore").AsInt();
  // For index 1 and above, each bit starts with an extra write that lowers TCK alone.
  const bool lowFirst = index >= 1;
  for (size_t p = 0; p < buffer.size(); ++p) {
    if (static_cast<int64_t>(p) >= skip) {
      const uint8_t byte = buffer[p];
      // Least significant bit first.
      for (int j = 0; j < 8; ++j) {
        if (lowFirst) step.Low();
        // Example: the byte 0x06 goes out as 0,1,1,0,0,0,0,0.
        step.Data((byte >> j) & 1);
        step.High();
      }
    }
    ProgressStep();
  }
  // 128 trailing clocks follow the data, with TDI held at 1.
  for (int i = 0; i < 128; ++i) {
    step.Data(1);
    step.High();
  }
  if (index == 0) step.Low();
  Check(pins->SetTDI(0));
  Check(pins->WritePins());
  Check(pins->SetTCK(0));
  Check(pins->WritePins());
  // One more DRSHIFT clock per device index, then TMS 1 leaves for DREXIT1; index 2 gives two
  // extra clocks.
  for (int32_t i = 0; i < index; ++i) Call(channel, jtag::ClockTMS, 0);
  Call(channel, jtag::ClockTMS, 1);
  Call(channel, jtag::MoveState, TapState::DrExit1, TapState::Idle);
  progress.End();
  // Runs inside this still-open session; StartUp opens none of its own.
  StartUp(channel, index);
  session.Close();
  return result;
}

void StartUp(const DispatchPtr& channel, int32_t index) {
  if (!channel) return;
  const ComPtr<IJTagChannelPins> pins = PinsOf(channel);
  Call(channel, jtag::SetInstruction, kInstructionStartUp, index);
  // 200 rounds of two TMS-0 clocks, the first with TDI 0 and the second with TDI 1: 400 clocks in
  // all.
  for (int i = 0; i < 200; ++i) {
    Check(pins->SetTDI(0));
    Check(pins->WritePins());
    Call(channel, jtag::ClockTMS, 0);
    Check(pins->SetTDI(1));
    Check(pins->WritePins());
    Call(channel, jtag::ClockTMS, 0);
  }
  Call(channel, jtag::GotoState, TapState::Idle);
}

bool ResetDevice(std::string_view baseName, std::string_view packageId, const DispatchPtr& channel,
                 int32_t index) {
  if (!channel) return false;
  {
    // This session is closed before DeviceState, because DeviceState opens its own session through
    // SampleStatus.
    TChannelSession session(channel);
    Call(channel, jtag::GotoState, TapState::Idle);
    Call(channel, jtag::SetInstruction, kInstructionConfigure, index);
    Call(channel, jtag::GotoState, TapState::Idle);
    session.Close();
  }
  return DeviceState(baseName, packageId, channel, index) == eDeviceState_Programmed;
}

int32_t ReadRegister(const DispatchPtr& channel, int32_t index, uint32_t instruction) {
  if (!channel) return -1;
  TChannelSession session(channel);
  Call(channel, jtag::GotoState, TapState::Idle);
  Call(channel, jtag::SetInstruction, instruction, index);
  // The 32 scanned bits are cast to a signed value, so 0xFFFFFFFF becomes -1, the same answer as a
  // missing channel.
  const auto result = static_cast<int32_t>(Call(channel, jtag::ScanData, 0, 32, index).AsUInt());
  session.Close();
  return result;
}

}  // namespace morvel::stratix5
