// The simulated chain's devices and its TCK edge engine.
#include "jtag/SimulatedChain.h"

#include <algorithm>
#include <cstdio>

#include "sdk/Clock.h"

namespace morvel::host::jtag {

namespace {
// Sets the low `length` bits, for example 0x3FF for 10. A length of 64 is handled separately
// because shifting a uint64_t by 64 is undefined.
uint64_t IrMask(unsigned length) {
  return length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
}
}  // namespace

// Clears every bit and rounds the word count up. For example, 65 bits take 2 words.
void BitRing::Resize(unsigned length) {
  FLength = length;
  FHead = 0;
  FWords.assign((length + 63) / 64, 0);
}

// Bit i counts from the head and wraps modulo the length, so shifting can move the head instead of
// the data.
bool BitRing::Bit(unsigned i) const {
  const unsigned at = (FHead + i) % FLength;
  return ((FWords[at >> 6] >> (at & 63)) & 1) != 0;
}

// Copies exactly as many words as the ring holds and clears the bits past the length in the last
// word. For example, a length of 70 keeps only the low 6 bits of word 1.
void BitRing::Load(const uint64_t* words) {
  FHead = 0;
  std::copy_n(words, FWords.size(), FWords.begin());
  if (FLength % 64 != 0) FWords.back() &= (uint64_t{1} << (FLength % 64)) - 1;
}

// Only Stratix V devices get IDCODE, USERCODE, boundary and status registers. Every other device
// has only the 1-bit bypass register.
void SimulatedDevice::Init(const DeviceSpec& spec, SimulatedChain& chain, size_t position) {
  if (spec.IrLength < kMinIrLength || spec.IrLength > kMaxIrLength)
    throw ChainSpecError("device '" + spec.Name + "' has an instruction register of " +
                         std::to_string(spec.IrLength) + " bits; 2 to 64 are possible");
  FSpec = spec;
  FStratix = spec.Kind == DeviceKind::StratixV;
  FBypass.Resize(1);
  if (FStratix) {
    FStatusLayout = FindStatusBitLayout(spec.BaseName, spec.PackageId);
    if (!FStatusLayout)
      throw ChainSpecError("device '" + spec.Name + "': no status-register layout for base name '" +
                           spec.BaseName + "'");
    FIdCode.Resize(32);
    FUserCodeRegister.Resize(32);
    // The boundary register keeps at least 1 bit even when the spec gives a length of 0.
    FBoundary.Resize(std::max(1u, spec.BoundaryLength));
    FBoundaryCapture.assign((FBoundary.Length() + 63) / 64, 0);
    FStatus.Resize(static_cast<unsigned>(FStatusLayout->RegisterLength()));
    FChain = &chain;
    FLayout = spec.Boundary;
    // FSignals and FPinOfBall use the same indexes as the layout's pins. FPinOfBall maps a ball
    // name to that index.
    if (FLayout) {
      for (size_t i = 0; i < FLayout->Pins.size(); ++i) {
        const BoundaryPin& pin = FLayout->Pins[i];
        FSignals.push_back(SimulatedBoard::SignalAt(position, pin.Ball));
        FPinOfBall.emplace(pin.Ball, static_cast<int32_t>(i));
      }
    }
  }
  // This comes last because TestLogicReset points the data register at registers that must already
  // be sized.
  PowerUp();
}

void SimulatedDevice::PowerUp() {
  FConfig = Configuration::PowerUp;
  FUserCode = 0xFFFFFFFFu;
  FError = ConfigError::None;
  FStartupArmed = false;
  FStartupCount = 0;
  FStream.Clear();
  StopDesign();
  FIrShift = 1;
  TestLogicReset();
}

// Levels beyond the boundary length are dropped. A non-Stratix device takes none. Marking the
// image stale makes the next capture rebuild it from these levels.
void SimulatedDevice::SetBoundaryCapture(const std::vector<uint8_t>& levels) {
  std::fill(FBoundaryCapture.begin(), FBoundaryCapture.end(), 0);
  const size_t n = std::min<size_t>(levels.size(), FStratix ? FBoundary.Length() : 0);
  for (size_t i = 0; i < n; ++i)
    if (levels[i] != 0) FBoundaryCapture[i / 64] |= uint64_t{1} << (i % 64);
  FImageStale = true;
}

// Returns one byte per boundary cell, each 0 or 1, from a fresh image at the chain's current time.
std::vector<uint8_t> SimulatedDevice::BoundaryLevels() {
  if (!FStratix) return {};
  const std::vector<uint64_t>& image = BoundaryImage();
  std::vector<uint8_t> levels(FBoundary.Length());
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = (image[i / 64] >> (i % 64)) & 1;
  return levels;
}

// Runs only after CheckStream has passed, so Header() holds a value. A design length of 0 leaves
// the device configured with no design running.
SimulatedDevice::ConfigError SimulatedDevice::StartDesign() {
  FRunning.reset();
  if (FStream.Header()->DesignLength == 0) return ConfigError::None;
  // The CRC is checked before decoding, so a corrupted section is reported as such and not as a
  // rule violation.
  if (!FStream.DesignIntact()) {
    FDesignProblem = "its design section does not match its CRC";
    return ConfigError::BadDesign;
  }
  Running running;
  try {
    running.Design = PinDesign::Decode(FStream.Design());
  } catch (const PinDesignError& e) {
    FDesignProblem = e.what();
    return ConfigError::BadDesign;
  }
  // FRecordOfPin maps each layout pin to its design record, or -1 for none. A design ball missing
  // from the layout gets LayoutPin -1. When two records name the same ball, the later one wins.
  FRecordOfPin.assign(FLayout ? FLayout->Pins.size() : 0, -1);
  for (size_t r = 0; r < running.Design.Pins.size(); ++r) {
    const auto it = FPinOfBall.find(running.Design.Pins[r].Ball);
    const int32_t pin = it == FPinOfBall.end() ? -1 : it->second;
    running.LayoutPin.push_back(pin);
    if (pin >= 0) FRecordOfPin[static_cast<size_t>(pin)] = static_cast<int32_t>(r);
  }
  FRunning = std::move(running);
  // Counters count clock edges from this moment of chain time.
  FConfiguredAt = FChain->Now();
  FImageStale = true;
  return ConfigError::None;
}

void SimulatedDevice::StopDesign() {
  FRunning.reset();
  FRecordOfPin.clear();
  FImageStale = true;
}

// Without a layout, the captured levels are returned as they were set. Otherwise the cached static
// image is copied and only the time-dependent pins are evaluated again at the current time.
const std::vector<uint64_t>& SimulatedDevice::BoundaryImage() {
  if (!FLayout) return FBoundaryCapture;
  if (FImageStale) BuildStaticImage();
  FImage = FStaticImage;
  if (!FDynamicPins.empty()) {
    const uint64_t now = FChain->Now();
    for (const size_t pin : FDynamicPins) CapturePin(pin, now);
  }
  return FImage;
}

// A pin is time-dependent when the board drives it or a counter-bit or follow-input record drives
// it. Every other pin is evaluated once at time 0, because its level does not change with time.
void SimulatedDevice::BuildStaticImage() {
  FImage = FBoundaryCapture;
  FDynamicPins.clear();
  for (size_t i = 0; i < FLayout->Pins.size(); ++i) {
    bool dynamic = FSignals[i] != BoardSignal::None;
    if (FRunning && FRecordOfPin[i] >= 0) {
      const PinDesign::Drive kind =
          FRunning->Design.Pins[static_cast<size_t>(FRecordOfPin[i])].Kind;
      dynamic =
          dynamic || kind == PinDesign::Drive::CounterBit || kind == PinDesign::Drive::FollowInput;
    }
    if (dynamic)
      FDynamicPins.push_back(i);
    else
      CapturePin(i, 0);
  }
  FStaticImage = FImage;
  FImageStale = false;
}

// A cell number of -1, used by a pin that lacks that cell, or one past the register is ignored.
void SimulatedDevice::SetCell(int32_t cell, bool level) {
  if (cell < 0 || static_cast<unsigned>(cell) >= FBoundary.Length()) return;
  const auto at = static_cast<size_t>(cell);
  const uint64_t bit = uint64_t{1} << (at % 64);
  FImage[at / 64] = level ? FImage[at / 64] | bit : FImage[at / 64] & ~bit;
}

// Index -1, a ball outside the layout, and unwired pins all read high.
bool SimulatedDevice::BoardLevel(int32_t pin, uint64_t now) const {
  if (pin < 0) return true;
  switch (FSignals[static_cast<size_t>(pin)]) {
    case BoardSignal::Clock: return ClockLevel(kBoardClockHz, now);
    case BoardSignal::Reset: return FChain->Board().ResetLevel();
    case BoardSignal::None: break;
  }
  return true;  // the weak pull-up
}

// While the reset is active, the counter holds its reset value. Otherwise it is ResetValue plus
// Step times the clock edges since configuration or the last reset-net change, whichever came
// later. For example, width 4, reset value 0, step 1 and 20 rising edges give 20 & 15 = 4. Only
// the board clock produces edges; any other clock leaves the count at the reset value.
uint64_t SimulatedDevice::CounterValue(size_t counter, uint64_t now) const {
  const PinDesign::Counter& c = FRunning->Design.Counters[counter];
  const uint64_t mask = c.Width >= 64 ? ~uint64_t{0} : (uint64_t{1} << c.Width) - 1;
  uint64_t since = FConfiguredAt;
  if (c.Reset) {
    const int32_t pin = FRunning->LayoutPin[*c.Reset];
    // The reset is active when the level equals ResetActiveHigh. For example, an active-low reset
    // is active while it reads 0.
    if (BoardLevel(pin, now) == c.ResetActiveHigh) return c.ResetValue & mask;
    // Only the board's reset net records when it changed, so that counting restarts on release.
    if (pin >= 0 && FSignals[static_cast<size_t>(pin)] == BoardSignal::Reset)
      since = std::max(since, FChain->Board().ResetChangedAt());
  }
  uint64_t edges = 0;
  const int32_t clock = FRunning->LayoutPin[c.Clock];
  // The `now > since` check keeps the edge subtraction from running backwards.
  if (clock >= 0 && FSignals[static_cast<size_t>(clock)] == BoardSignal::Clock && now > since)
    edges = c.FallingEdge ? FallingEdges(kBoardClockHz, now) - FallingEdges(kBoardClockHz, since)
                          : RisingEdges(kBoardClockHz, now) - RisingEdges(kBoardClockHz, since);
  // Two's complement makes a step of -1 count down modulo the width.
  return (c.ResetValue + static_cast<uint64_t>(static_cast<int64_t>(c.Step)) * edges) & mask;
}

// A driven pin shows its output in both the input cell and the output cell. An undriven pin's
// input cell reads the board level. The control cell is !DisableLevel when driven and DisableLevel
// otherwise.
void SimulatedDevice::CapturePin(size_t pin, uint64_t now) {
  const BoundaryPin& p = FLayout->Pins[pin];
  bool driven = false;
  bool out = false;
  if (FRunning && FRecordOfPin[pin] >= 0) {
    const PinDesign::Pin& r = FRunning->Design.Pins[static_cast<size_t>(FRecordOfPin[pin])];
    switch (r.Kind) {
      case PinDesign::Drive::Constant:
        driven = true;
        out = r.A != 0;
        break;
      case PinDesign::Drive::CounterBit:
        driven = true;
        out = ((CounterValue(r.A, now) >> r.B) & 1) != 0;
        break;
      case PinDesign::Drive::FollowInput:
        driven = true;
        // Follows the board level of the input record, inverted when A is non-zero.
        out = BoardLevel(FRunning->LayoutPin[r.B], now) != (r.A != 0);
        break;
      case PinDesign::Drive::Input:
      case PinDesign::Drive::Undriven: break;
    }
  }
  SetCell(p.Input, driven ? out : BoardLevel(static_cast<int32_t>(pin), now));
  SetCell(p.Output, driven && out);
  SetCell(p.Control, driven != p.DisableLevel);
}

// Leaving CONFIGURE while it is feeding the stream flushes the stream first. An unknown
// instruction selects bypass.
void SimulatedDevice::Select(uint32_t instruction) {
  if (FInstruction == stratix::kConfigure && FSink != nullptr) FStream.Flush();
  FInstruction = instruction;
  FSelected = Register::Bypass;
  FSink = nullptr;
  if (!FStratix) {
    FDr = &FBypass;
    return;
  }
  switch (instruction) {
    case stratix::kIdCode: FSelected = Register::IdCode; break;
    case stratix::kUserCode: FSelected = Register::UserCode; break;
    case stratix::kSamplePreload: FSelected = Register::Boundary; break;
    case stratix::kStatus: FSelected = Register::Status; break;
    // Entering CONFIGURE discards the previous configuration and design and sends data-register
    // shifts into the stream.
    case stratix::kConfigure:
      FConfig = Configuration::Ready;
      FUserCode = 0xFFFFFFFFu;
      FError = ConfigError::None;
      FStartupArmed = false;
      FStream.Clear();
      StopDesign();
      FSink = &FStream;
      break;
    case stratix::kStartup:
      // The startup count is armed only when CONFIGURE came first, leaving the device Ready.
      FStartupCount = 0;
      FStartupArmed = FConfig == Configuration::Ready;
      break;
    default: break;
  }
  switch (FSelected) {
    case Register::IdCode: FDr = &FIdCode; break;
    case Register::UserCode: FDr = &FUserCodeRegister; break;
    case Register::Boundary: FDr = &FBoundary; break;
    case Register::Status: FDr = &FStatus; break;
    case Register::Bypass: FDr = &FBypass; break;
  }
}

// A Stratix device selects IDCODE. Any other device gets the all-ones instruction, which Select
// maps to bypass.
void SimulatedDevice::TestLogicReset() {
  Select(FStratix ? stratix::kIdCode : static_cast<uint32_t>(IrMask(FSpec.IrLength)));
}

void SimulatedDevice::UpdateIr() {
  // Only the low IR-length bits of the shifted value count as the instruction.
  Select(static_cast<uint32_t>(FIrShift & IrMask(FSpec.IrLength)));
}

void SimulatedDevice::CaptureDr() {
  switch (FSelected) {
    case Register::Bypass: FBypass.Load(uint64_t{0}); break;
    case Register::IdCode: FIdCode.Load(FSpec.IdCode); break;
    case Register::UserCode: FUserCodeRegister.Load(FUserCode); break;
    case Register::Boundary: FBoundary.Load(BoundaryImage().data()); break;
    // The bit at BitPosition carries the status and every other bit its complement. For example,
    // status true gives only that bit set. Load clears the bits past the register length.
    case Register::Status: {
      const bool status = StatusBit();
      std::vector<uint64_t> words((FStatus.Length() + 63) / 64, status ? 0 : ~uint64_t{0});
      const auto at = static_cast<unsigned>(FStatusLayout->BitPosition());
      words[at / 64] ^= uint64_t{1} << (at % 64);
      FStatus.Load(words.data());
      break;
    }
  }
}

// Counts idle clocks once startup is armed, and returns true while still counting so the chain
// keeps calling it. On the kStartupClocks-th clock it flushes the stream, checks it and starts the
// design.
bool SimulatedDevice::IdleClock() {
  if (!FStartupArmed) return false;
  if (++FStartupCount < kStartupClocks) return true;
  FStartupArmed = false;
  FStream.Flush();
  FError = CheckStream();
  if (FError == ConfigError::None) FError = StartDesign();
  if (FError != ConfigError::None) {
    FConfig = Configuration::Error;
    return false;
  }
  FConfig = Configuration::Configured;
  FUserCode = FStream.Header()->UserCode;
  return false;
}

// The checks run in order and the first failure is reported, so later checks can rely on a header
// and an IDCODE being present.
SimulatedDevice::ConfigError SimulatedDevice::CheckStream() const {
  if (FStream.BitCount() == 0) return ConfigError::NoStream;
  const std::optional<RawBitHeader>& header = FStream.Header();
  if (!header) return ConfigError::NoHeader;
  if (!header->IdCode) return ConfigError::NoIdCode;
  if (!IdCodesMatch(*header->IdCode, FSpec.IdCode)) return ConfigError::OtherDevice;
  if (FStream.PayloadBytesReceived() < header->PayloadLength) return ConfigError::Truncated;
  if (!FStream.PayloadIntact()) return ConfigError::Corrupted;
  return ConfigError::None;
}

namespace {
// Formats a value as eight uppercase hex digits, for example 255 as "0x000000FF".
std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}
}  // namespace

std::string SimulatedDevice::Describe() const {
  if (!FStratix) return "a bypass-only device";
  switch (FConfig) {
    case Configuration::PowerUp: return "not configured since power-up";
    case Configuration::Ready: return "waiting for a bitstream in configuration mode";
    case Configuration::Configured: return "configured, user code " + Hex32(FUserCode);
    case Configuration::Error: break;
  }
  const std::optional<RawBitHeader>& header = FStream.Header();
  std::string why;
  switch (FError) {
    case ConfigError::None:
    // None shares the NoStream text because it cannot accompany the Error state.
    case ConfigError::NoStream: why = "no bitstream arrived"; break;
    case ConfigError::NoHeader:
      why = "the stream holds no bitstream header (not a raw bit file)";
      break;
    case ConfigError::NoIdCode:
      why = "the bitstream names no device (a raw bit file of an older build: build it again)";
      break;
    case ConfigError::OtherDevice:
      why = "the bitstream is for IDCODE " + Hex32(*header->IdCode) + ", this device's is " +
            Hex32(FSpec.IdCode);
      break;
    case ConfigError::Truncated:
      why = "the bitstream ended before the " + std::to_string(header->PayloadLength) +
            " payload bytes its header announces";
      break;
    case ConfigError::Corrupted: why = "the bitstream's payload does not match its CRC"; break;
    case ConfigError::BadDesign:
      why = "the bitstream's design cannot run: " + FDesignProblem;
      break;
  }
  return "configuration error: " + why;
}

SimulatedChain::SimulatedChain(const std::vector<DeviceSpec>& devices) {
  if (devices.empty()) throw ChainSpecError("a chain needs at least one device");
  FCount = devices.size();
  FDevices = std::make_unique<SimulatedDevice[]>(FCount);
  for (size_t i = 0; i < FCount; ++i) {
    FDevices[i].Init(devices[i], *this, i);
    ChainPosition p;
    p.Name = devices[i].Name;
    // Only Stratix V devices report an IDCODE in the chain layout.
    if (devices[i].Kind == DeviceKind::StratixV) p.IdCode = devices[i].IdCode;
    p.IrLength = devices[i].IrLength;
    FLayout.push_back(std::move(p));
  }
  FState = TapState::Reset;
  ChooseDrMode();
}

// Performs the action of the current TAP state, then moves to the next state. TDO defaults to 1,
// the pull-up level, unless IR shifting replaces it. While TRST is held, nothing changes.
void SimulatedChain::OtherEdge(bool tms, bool tdi) {
  FTdoLatched = true;
  if (FTrst) return;
  switch (FState) {
    case TapState::DrCapture:
      // In line mode the whole data-register chain is the single word FLine, so a capture just
      // clears it.
      if (FLineMode)
        FLine = 0;
      else
        for (size_t i = 0; i < FCount; ++i) FDevices[i].CaptureDr();
      break;
    case TapState::IrCapture:
      for (size_t i = 0; i < FCount; ++i) FDevices[i].CaptureIr();
      break;
    case TapState::IrShift: {
      bool bit = tdi;
      // TDI enters device 0, each device's output feeds the next, and the last device's output is
      // TDO.
      for (size_t i = 0; i < FCount; ++i) bit = FDevices[i].ShiftIr(bit);
      FTdoLatched = bit;
      break;
    }
    case TapState::Idle:
      // Cycles spent in IDLE: the edge that leaves it is the first of what follows.
      if (!tms) ++FIdleEdges;
      if (FStartupWatch) {
        bool any = false;
        // Writing `|| any` after the call makes IdleClock run on every device, which
        // short-circuiting would skip.
        for (size_t i = 0; i < FCount; ++i) any = FDevices[i].IdleClock() || any;
        FStartupWatch = any;
      }
      break;
    default: break;
  }
  // The transition follows the state's action, so the capture and shift above used the old state.
  const TapState next = NextTapState(FState, tms);
  if (next != FState) Enter(next);
}

void SimulatedChain::Enter(TapState next) {
  FState = next;
  if (next == TapState::Reset) {
    for (size_t i = 0; i < FCount; ++i) FDevices[i].TestLogicReset();
    FStartupWatch = false;
    ChooseDrMode();
  } else if (next == TapState::IrUpdate) {
    bool any = false;
    for (size_t i = 0; i < FCount; ++i) {
      FDevices[i].UpdateIr();
      any = any || FDevices[i].FStartupArmed;
    }
    FStartupWatch = any;
    ChooseDrMode();
  }
}

// Line mode applies when there are fewer than 64 devices, every selected data register is 1 bit
// and at most one device takes configuration data. The whole shift then fits in one 64-bit word.
// FLineSinkAt keeps that device's position.
void SimulatedChain::ChooseDrMode() {
  FLineMode = FCount < 64;
  FLineSink = nullptr;
  FLine = 0;
  for (size_t i = 0; i < FCount && FLineMode; ++i) {
    const SimulatedDevice& d = FDevices[i];
    if (d.FDr->Length() != 1) FLineMode = false;
    if (d.FSink == nullptr) continue;
    if (FLineSink != nullptr) FLineMode = false;
    FLineSink = d.FSink;
    FLineSinkAt = static_cast<unsigned>(i);
  }
}

// While TCK is being driven, the value latched at the last edge is returned.
bool SimulatedChain::Tdo() const {
  if (FDrivenTck) return FTdoLatched;
  // TDO drives only in the shift states; elsewhere the line's pull-up reads 1.
  if (FState == TapState::DrShift)
    return FLineMode ? ((FLine >> (FCount - 1)) & 1) != 0 : FDevices[FCount - 1].DrOut();
  if (FState == TapState::IrShift) return FDevices[FCount - 1].IrOut();
  return true;
}

void SimulatedChain::SetResetLines(bool trst, bool srst) {
  FTrst = trst;
  // Asserting TRST resets the TAP at once, and OtherEdge ignores edges for as long as it stays
  // asserted.
  if (trst) Enter(TapState::Reset);
  FBoard.SetSrst(srst, Now());
}

// Chain time first gains one TCK period per idle edge. Then, if it lags TickCount (scaled to
// nanoseconds), it catches up in whole kCatchUpNs steps, rounding up: a lag of 2.5 steps adds 3
// steps. It never goes backwards.
uint64_t SimulatedChain::Now() {
  const uint64_t clock = Clock().TickCount() * 1'000'000;
  FTime += FIdleEdges * kTckPeriodNs;
  FIdleEdges = 0;
  if (clock > FTime) FTime += (clock - FTime + kCatchUpNs - 1) / kCatchUpNs * kCatchUpNs;
  return FTime;
}

// Resets every device and all pin, TDO and TRST state, as at power-on.
void SimulatedChain::PowerCycle() {
  for (size_t i = 0; i < FCount; ++i) FDevices[i].PowerUp();
  FState = TapState::Reset;
  FTck = FTms = FTdi = false;
  FDrivenTck = false;
  FTdoLatched = FTdoSample = true;
  FTrst = false;
  FStartupWatch = false;
  ChooseDrMode();
}

// Each byte is one TCK cycle carrying its TMS and TDI bits. When the byte's capture bit is set,
// the latched TDO after its rising edge is appended to `tdo`.
void SimulatedChain::RunCycles(std::span<const uint8_t> cycles, std::vector<uint8_t>* tdo) {
  // A falling edge first when TCK stood high; it changes nothing but the TDO timing.
  FDrivenTck = false;
  for (const uint8_t c : cycles) {
    RisingEdge((c & kCycleTms) != 0, (c & kCycleTdi) != 0);
    if (tdo != nullptr && (c & kCycleCapture) != 0) tdo->push_back(FTdoLatched ? 1 : 0);
  }
  FDrivenTck = false;
}

}  // namespace morvel::host::jtag
