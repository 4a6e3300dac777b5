// The host's JTAG channel objects.
#include "core/HostJtag.h"

#include <optional>

#include "sdk/Clock.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/TapState.h"

namespace morvel::host {

namespace id = dispid;

const DispatchTable& THostJTagDevice::Table() {
  using C = THostJTagDevice;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::jtagdevice::GetName, C, GetName),
                      MORVEL_DISP(id::jtagdevice::GetIdCode, C, GetIdCode),
                      MORVEL_DISP(id::jtagdevice::GetInstructionLength, C, GetInstructionLength),
                      MORVEL_DISP(id::jtagdevice::GetIndex, C, GetIndex),
                      MORVEL_DISP(id::jtagdevice::GetBSDLEntity, C, GetBSDLEntity),
                      MORVEL_DISP(id::jtagdevice::SampleBoundary, C, SampleBoundary));
  static const DispatchTable table(kEntries, {"JTagDevice"}, &THostObject::Table());
  return table;
}

// Asks the channel only while it still exists; once the channel's destructor has cleared FChannel,
// this answers null instead of following a dangling pointer.
DispatchPtr THostJTagDevice::GetBSDLEntity() {
  return FChannel != nullptr ? FChannel->EntityOf(FIndex) : nullptr;
}

// The own description's map is built once and cached. A passed entity that is the own description
// reuses that map. Any other passed entity gets a fresh FOtherMap, which replaces the previous
// one. This throws when the chain is gone, or when there is neither an own description nor a
// passed one.
const TBoundaryMap& THostJTagDevice::Map(const DispatchPtr& entity) {
  if (FChannel == nullptr)
    throw OleError(E_FAIL, "Device " + std::to_string(FIndex) + ": its JTAG chain is gone");
  // This runs only until the own map exists. A position without an own description is an error
  // only when the caller passed no entity either. The message adds the generic-device note when
  // the position has no identifier code.
  if (!FOwnMap) {
    const DispatchPtr own = GetBSDLEntity();
    if (own) {
      FOwnMap.emplace(own.Get());
    } else if (!entity) {
      throw OleError(E_FAIL, "Device " + std::to_string(FIndex) + " (" + FPosition.Name +
                                 ") has no boundary-scan description to sample it by" +
                                 (FPosition.IdCode ? "" : ": it is a generic device"));
    }
  }
  // Cases: no entity with an own map gives the own map; the own entity again gives the own map;
  // any other entity, including one passed when there is no own map, gives FOtherMap.
  if (!entity || (FOwnMap && FOwnMap->Entity() == entity.Get())) return *FOwnMap;
  FOtherMap.emplace(entity.Get());
  return *FOtherMap;
}

// The boundary register is captured twice in a row under the map's sample instruction. Each bit
// that reads the same in both scans keeps that value, and a bit that differs becomes 2. For
// example, First 1,0,1 and Second 1,1,1 give Values 1,2,1. FLast is returned by reference and is
// overwritten by the next sample.
const TBoundarySample& THostJTagDevice::Sample(const DispatchPtr& entity) {
  const TBoundaryMap& map = Map(entity);
  // The time is taken before the capture, so it marks the start of the two scans.
  FLast.TakenAt = Clock().TickCount();
  // The capture returns Length bits per scan, first scan first; CaptureScans throws unless exactly
  // 2 × Length bits came back, so the split below stays in range.
  const std::vector<uint8_t> bits =
      FChannel->CaptureScans(map.SampleInstruction(), FIndex, map.Length(), 2, kSampleWindowCycles);
  FLast.First.assign(bits.begin(), bits.begin() + map.Length());
  FLast.Second.assign(bits.begin() + map.Length(), bits.end());
  FLast.Values.resize(map.Length());
  for (size_t i = 0; i < map.Length(); ++i)
    FLast.Values[i] = FLast.First[i] == FLast.Second[i] ? FLast.First[i] : 2;
  map.Write(FLast.Values);
  // The passed description's map is dropped once its elements are written, because those elements
  // may not outlive the call.
  FOtherMap.reset();
  return FLast;
}

namespace {
// The port a channel runs on: here only its name.
class THostJTagPort : public THostObject {
 public:
  // Only the name is held; GetPort on the channel finds an existing port object by asking for this
  // name.
  THostJTagPort(const HostStatePtr& state, std::string name)
      : THostObject(state), FName(std::move(name)) {}
  std::string GetName() { return FName; }
  static const DispatchTable& Table() {
    using C = THostJTagPort;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(id::jtagport::GetName, C, GetName));
    static const DispatchTable table(kEntries, {"JTagPort"}, &THostObject::Table());
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  std::string FName;
};
}  // namespace

const DispatchTable& THostJTagChannel::Table() {
  using C = THostJTagChannel;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::jtag::Open, C, Open), MORVEL_DISP(id::jtag::Close, C, Close),
      MORVEL_DISP(id::jtag::GetDeviceCount, C, GetDeviceCount),
      MORVEL_DISP(id::jtag::GetDevice, C, GetDevice), MORVEL_DISP(id::jtag::Flush, C, Flush),
      MORVEL_DISP(id::jtag::SetInstruction, C, SetInstruction),
      MORVEL_DISP(id::jtag::GotoState, C, GotoState),
      MORVEL_DISP(id::jtag::MoveState, C, MoveState), MORVEL_DISP(id::jtag::ClockTMS, C, ClockTMS),
      MORVEL_DISP(id::jtag::ScanData, C, ScanData), MORVEL_DISP(id::jtag::ShiftData, C, ShiftData),
      MORVEL_DISP(id::jtag::ShiftDataCapture, C, ShiftDataCapture),
      MORVEL_DISP(id::jtag::ShiftDataText, C, ShiftDataText),
      MORVEL_DISP(id::jtag::GetPort, C, GetPort));
  static const DispatchTable table(kEntries, {"JTagChannel"}, &THostObject::Table());
  return table;
}

// Opening only counts nested opens and always succeeds; Close undoes one and stops at zero, so an
// unmatched Close leaves the count at 0.
bool THostJTagChannel::Open() {
  ++FOpenCount;
  return true;
}

void THostJTagChannel::Close() {
  if (FOpenCount > 0) --FOpenCount;
}

// The index is valid from 0 to DeviceCount() − 1; with 3 devices, index 3 or −1 throws
// DISP_E_BADINDEX.
size_t THostJTagChannel::Index(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= FCable.DeviceCount())
    throw OleError(DISP_E_BADINDEX, "Device index " + std::to_string(index) +
                                        " is beyond the chain of " +
                                        std::to_string(FCable.DeviceCount()) + " devices");
  return static_cast<size_t>(index);
}

// Scan values and captures travel as 32-bit words, so 1 to 32 bits is the range; 0 or 33 throws
// E_INVALIDARG.
unsigned THostJTagChannel::Length(int32_t length) const {
  if (length < 1 || length > 32)
    throw OleError(E_INVALIDARG, "A scan of " + std::to_string(length) + " bits is not 1 to 32");
  return static_cast<unsigned>(length);
}

// Device objects may be held beyond the channel; clearing their back pointer makes Map throw
// "chain is gone" and GetBSDLEntity answer null for them.
THostJTagChannel::~THostJTagChannel() {
  for (auto& [index, device] : FDevices) device->FChannel = nullptr;
}

// The index is checked before FDevices is touched, so a bad index adds no entry. Each position's
// object is made once and reused, so repeated GetDevice calls return the same object with its
// cached maps and last sample.
ComPtr<THostJTagDevice> THostJTagChannel::Device(int32_t index) {
  const size_t at = Index(index);
  ComPtr<THostJTagDevice>& device = FDevices[index];
  if (!device) device = MakeHostObject<THostJTagDevice>(State(), this, FCable.Layout()[at], index);
  return device;
}

DispatchPtr THostJTagChannel::GetDevice(int32_t index) {
  return DispatchOf(Device(index));
}

// Every high-level operation runs Settle, then the cable call, then AfterCycles. Settle hands over
// pin-level state, and pending edges on the in-process chain, so the operation starts where the
// pins left the chain. AfterCycles reads the resulting levels back so later pin calls continue
// from them.
std::vector<uint8_t> THostJTagChannel::CaptureScans(uint32_t instruction, int32_t index,
                                                    unsigned length, unsigned scans,
                                                    unsigned idle) {
  Settle();
  const size_t at = Index(index);
  FCable.SetInstruction(instruction, at);
  std::vector<uint8_t> bits = FCable.CaptureScans(length, at, scans, idle);
  AfterCycles();
  // For example, a 10-bit register sampled twice must answer exactly 20 bits.
  if (bits.size() != static_cast<size_t>(length) * scans)
    throw OleError(E_FAIL, "The chain answered " + std::to_string(bits.size()) + " of the " +
                               std::to_string(static_cast<size_t>(length) * scans) +
                               " bits of a boundary sample");
  return bits;
}

void THostJTagChannel::SetInstruction(uint32_t instruction, int32_t index) {
  Settle();
  FCable.SetInstruction(instruction, Index(index));
  AfterCycles();
}

namespace {
// Numbers that TapStateFromNumber does not map throw E_INVALIDARG rather than reaching the cable.
TapState StateOf(int32_t number) {
  const std::optional<TapState> state = TapStateFromNumber(number);
  if (!state)
    throw OleError(E_INVALIDARG, "TAP state " + std::to_string(number) + " is not 1 to 16");
  return *state;
}
}  // namespace

void THostJTagChannel::GotoState(int32_t state) {
  Settle();
  FCable.GotoState(StateOf(state));
}

void THostJTagChannel::MoveState(int32_t from, int32_t to) {
  Settle();
  FCable.MoveState(StateOf(from), StateOf(to));
  AfterCycles();
}

uint32_t THostJTagChannel::ScanData(uint32_t value, int32_t length, int32_t index) {
  Settle();
  const auto captured = static_cast<uint32_t>(FCable.ScanData(value, Length(length), Index(index)));
  AfterCycles();
  return captured;
}

void THostJTagChannel::ShiftData(uint32_t value, int32_t length, int32_t index) {
  Settle();
  FCable.ShiftData(value, Length(length), Index(index));
  AfterCycles();
}

uint32_t THostJTagChannel::ShiftDataCapture(uint32_t value, int32_t length, int32_t index) {
  Settle();
  const auto captured =
      static_cast<uint32_t>(FCable.ShiftDataCapture(value, Length(length), Index(index)));
  AfterCycles();
  return captured;
}

std::string THostJTagChannel::ShiftDataText(const std::string& bits, int32_t index) {
  Settle();
  std::string captured = FCable.ShiftDataText(bits, Index(index));
  AfterCycles();
  return captured;
}

// The port list lives in the shared host state, so channels with the same port name share one port
// object, and the client API's port count and index see it.
DispatchPtr THostJTagChannel::GetPort() {
  // One object per port, so that the port of a channel is found in the host's port list.
  HostStatePtr s = State();
  for (const DispatchPtr& port : s->JTagPorts)
    if (Call(port, id::jtagport::GetName).AsText() == FPortName) return port;
  s->JTagPorts.push_back(DispatchOf(MakeHostObject<THostJTagPort>(s, FPortName)));
  return s->JTagPorts.back();
}

// Pin calls return HRESULTs rather than throwing, so the message is kept for LastPinError() and
// only E_FAIL reaches the caller.
HRESULT THostJTagChannel::PinFailure(const std::exception& e) {
  FLastPinError = e.what();
  return E_FAIL;
}

// Unlike TCK, TMS and TDI, which are only stored, the reset level reaches the cable at once, after
// pending state has been settled.
HRESULT THostJTagChannel::SetTRST(int32_t level) {
  try {
    Settle();
    FTrst = level != 0;
    FCable.SetResetLines(FTrst, false);
    AfterCycles();
    return S_OK;
  } catch (const std::exception& e) {
    return PinFailure(e);
  }
}

// TCK, TDI and TMS report the levels kept here, not the cable's. Only TDO reads the cable, after
// Settle, so collected edges reach the chain before it is sampled.
HRESULT THostJTagChannel::GetTCK(uint8_t* level) {
  if (level == nullptr) return E_POINTER;
  *level = FTck ? 1 : 0;
  return S_OK;
}

HRESULT THostJTagChannel::GetTDO(uint8_t* level) {
  if (level == nullptr) return E_POINTER;
  try {
    Settle();
    *level = FCable.GetTDO() ? 1 : 0;
    return S_OK;
  } catch (const std::exception& e) {
    return PinFailure(e);
  }
}

HRESULT THostJTagChannel::GetTDI(uint8_t* level) {
  if (level == nullptr) return E_POINTER;
  *level = FTdi ? 1 : 0;
  return S_OK;
}

HRESULT THostJTagChannel::GetTMS(uint8_t* level) {
  if (level == nullptr) return E_POINTER;
  *level = FTms ? 1 : 0;
  return S_OK;
}

void THostJTagChannel::ClockTMS(int32_t level) {
  Settle();
  FCable.ClockTMS(level != 0);
  AfterCycles();
}

// This runs only for the in-process chain, since both callers check FSimulated. It sets the
// cable's levels, passes the collected edge bytes with the last driven TCK, and empties the
// buffer. Marking that TCK as settled keeps Settle from driving again until new edges arrive or
// TCK changes.
void THostJTagChannel::DrivePending() {
  FCable.SetTCK(FTck);
  FCable.SetTMS(FTms);
  FCable.SetTDI(FTdi);
  FSimulated->DriveEdges(std::span<const uint8_t>(FPending.data(), FPendingCount), FDrivenTck);
  FPendingCount = 0;
  FSettledTck = FDrivenTck;
}

// For any cable other than the in-process chain, every WritePins pushes all three kept levels and
// writes them out in one call.
HRESULT THostJTagChannel::WriteCablePins() {
  try {
    FCable.SetTCK(FTck);
    FCable.SetTMS(FTms);
    FCable.SetTDI(FTdi);
    FCable.WritePins();
    return S_OK;
  } catch (const std::exception& e) {
    return PinFailure(e);
  }
}

HRESULT THostJTagChannel::ReadPins() {
  try {
    Settle();
    FCable.ReadPins();
    return S_OK;
  } catch (const std::exception& e) {
    return PinFailure(e);
  }
}

// The pin interface is answered here, with one added reference; THostJTagChannel lists
// IJTagChannelPins as its first base, so the cast needs no adjustment. Every other interface id
// goes to the base object's lookup.
HRESULT THostJTagChannel::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IJTagChannelPins) {
    *out = static_cast<IJTagChannelPins*>(this);
    DoAddRef();
    return S_OK;
  }
  return DoQueryInterface(iid, out);
}

}  // namespace morvel::host
