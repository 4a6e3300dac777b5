// Pin and IO-standard objects: dispatch tables, the derived pin operations and the shared
// IO-standard objects.
#include "plugin/pins/DevicePins.h"

#include <array>
#include <memory>

#include "sdk/DriverDispIds.h"

namespace morvel {

// The table is a function-local static, so it is built on the first call and then shared by every
// pin object, whose GetDispatchTable returns this same instance.
const DispatchTable& TMorvelAbstractDevicePin::Table() {
  using C = TMorvelAbstractDevicePin;
  namespace id = dispid::pin;
  // Besides the pure virtuals, the list names the three derived operations, so the host reaches
  // GetUniqueDifferentialID and the pair tests by id in the same way as the table-backed answers.
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::GetPinNumber, C, GetPinNumber), MORVEL_DISP(id::GetIOBank, C, GetIOBank),
      MORVEL_DISP(id::GetIsIOPin, C, GetIsIOPin), MORVEL_DISP(id::GetIsCLKPin, C, GetIsCLKPin),
      MORVEL_DISP(id::GetIsVREFPin, C, GetIsVREFPin),
      MORVEL_DISP(id::GetIsSpecialPin, C, GetIsSpecialPin),
      MORVEL_DISP(id::GetIOStandardCount, C, GetIOStandardCount),
      MORVEL_DISP(id::GetIOStandard, C, GetIOStandard),
      MORVEL_DISP(id::GetIsInputOnlyPin, C, GetIsInputOnlyPin),
      MORVEL_DISP(id::GetIsDCIP_Pin, C, GetIsDCIP_Pin),
      MORVEL_DISP(id::GetIsDCIN_Pin, C, GetIsDCIN_Pin),
      MORVEL_DISP(id::GetIsDiffP_Pin, C, GetIsDiffP_Pin),
      MORVEL_DISP(id::GetIsDiffN_Pin, C, GetIsDiffN_Pin),
      MORVEL_DISP(id::GetIsHDiffP_Pin, C, GetIsHDiffP_Pin),
      MORVEL_DISP(id::GetIsHDiffN_Pin, C, GetIsHDiffN_Pin),
      MORVEL_DISP(id::GetIsTransmitDiffPin, C, GetIsTransmitDiffPin),
      MORVEL_DISP(id::GetIsReceiveDiffPin, C, GetIsReceiveDiffPin),
      MORVEL_DISP(id::GetIsClkDiffP_Pin, C, GetIsClkDiffP_Pin),
      MORVEL_DISP(id::GetIsClkDiffN_Pin, C, GetIsClkDiffN_Pin),
      MORVEL_DISP(id::GetIsDLLPin, C, GetIsDLLPin),
      MORVEL_DISP(id::GetDifferentialId, C, GetDifferentialId),
      MORVEL_DISP(id::GetClkDifferentialId, C, GetClkDifferentialId),
      MORVEL_DISP(id::GetUniqueDifferentialID, C, GetUniqueDifferentialID),
      MORVEL_DISP(id::GetIsPosPinOfDiffPair, C, GetIsPosPinOfDiffPair),
      MORVEL_DISP(id::GetIsNegPinOfDiffPair, C, GetIsNegPinOfDiffPair));
  static const DispatchTable table(kEntries, {"DevicePin"}, nullptr);
  return table;
}

// Empty parts keep their separators, so each field stays in its position: a pin in bank "3A" with
// pair id "P1" and no clock id gives "3A|P1|".
std::string TMorvelAbstractDevicePin::GetUniqueDifferentialID() {
  return GetIOBank() + "|" + GetDifferentialId() + "|" + GetClkDifferentialId();
}

// The four positive flags are read through the virtual getters, so a subclass's overrides decide
// the answer; a pin with none of them set is not a positive pin.
bool TMorvelAbstractDevicePin::GetIsPosPinOfDiffPair() {
  return GetIsDiffP_Pin() || GetIsHDiffP_Pin() || GetIsDCIP_Pin() || GetIsClkDiffP_Pin();
}

bool TMorvelAbstractDevicePin::GetIsNegPinOfDiffPair() {
  return GetIsDiffN_Pin() || GetIsHDiffN_Pin() || GetIsDCIN_Pin() || GetIsClkDiffN_Pin();
}

// Built once and shared in the same way as the pin table, so every IO-standard object answers with
// this instance.
const DispatchTable& TMorvelAbstractDeviceIOStandard::Table() {
  using C = TMorvelAbstractDeviceIOStandard;
  namespace id = dispid::iostandard;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::GetDisplayName, C, GetDisplayName),
                      MORVEL_DISP(id::GetParamName, C, GetParamName),
                      MORVEL_DISP(id::GetSlewCount, C, GetSlewCount),
                      MORVEL_DISP(id::GetSlewValue, C, GetSlewValue),
                      MORVEL_DISP(id::GetDriveCount, C, GetDriveCount),
                      MORVEL_DISP(id::GetDriveStrength, C, GetDriveStrength));
  static const DispatchTable table(kEntries, {"DeviceIOStandard"}, nullptr);
  return table;
}

namespace stratix5 {

namespace {

// Made when the module loads and freed when it unloads; host references do not end them.
struct TIOStandardObjects {
  // Objects are made in ascending ID order, so Objects[id] always holds the standard whose ID is
  // id.
  TIOStandardObjects() {
    for (int id = 0; id < kIOStandardCount; ++id)
      Objects[id] = std::make_unique<TDeviceIOStandardData>(static_cast<TDeviceIOStandardID>(id));
  }
  std::array<std::unique_ptr<TDeviceIOStandardData>, kIOStandardCount> Objects;
};

// A namespace-scope const object: it is built during static initialisation of the module and
// destroyed when the module unloads, and because AddRef and Release count nothing, host references
// never end it.
const TIOStandardObjects gIOStandards;

}  // namespace

// There is no range check here: id must be below kIOStandardCount.
TDeviceIOStandardData* IOStandardObject(TDeviceIOStandardID id) {
  return gIOStandards.Objects[id].get();
}

// NthMember answers -1 for an index outside the set. The upper check also rejects the set bits 57
// to 63, which have no object. For example, a set with bits 0, 3 and 49 at index 2 gives 49, the
// LVDS object.
DispatchPtr IOStandardOfSet(TDeviceIOStandards set, int32_t index) {
  const int id = NthMember(set, index);
  if (id < 0 || id >= kIOStandardCount) return nullptr;
  return DispatchPtr(IOStandardObject(static_cast<TDeviceIOStandardID>(id))->AsDispatch());
}

// The pin's StandardSet picks one of the shared sets in kPinStandardSets, and the count is that
// set's population.
int32_t TDevicePinData::GetIOStandardCount() {
  return MemberCount(PinStandards(Pin()));
}

// This uses the same set as GetIOStandardCount, so indexes 0 to count-1 line up between the two
// calls.
DispatchPtr TDevicePinData::GetIOStandard(int32_t index) {
  return IOStandardOfSet(PinStandards(Pin()), index);
}

// Bit n names kSlewRateNames[n]. For kBoth (bits 0 and 1), index 1 gives bit 1, which is "FAST",
// and index 2 gives -1, which returns an empty string.
std::string TDeviceIOStandardData::GetSlewValue(int32_t index) {
  const int bit = NthMember(Row().SlewRates, index);
  return bit < 0 ? std::string() : kSlewRateNames[bit];
}

// For kMid (bits 0, 2, 3, 5, 6, 7), index 3 gives bit 5, which is "8mA".
std::string TDeviceIOStandardData::GetDriveStrength(int32_t index) {
  const int bit = NthMember(Row().DriveStrengths, index);
  return bit < 0 ? std::string() : kDriveStrengthNames[bit];
}

}  // namespace stratix5
}  // namespace morvel
