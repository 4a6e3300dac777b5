// The enumerations of a boundary-scan description as they cross the host boundary (integers),
// with their display texts and the keywords the BSDL language writes for them: one definition
// for the plug-in's object model and the host's BSDL writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvel {

enum TPinElectrical : uint8_t {
  eElectricInput,
  eElectricIO,
  eElectricOutput,
  eElectricOpenCollector,
  eElectricPassive,
  eElectricHiZ,
  eElectricOpenEmitter,
  eElectricPower
};
enum TScanPinKind : uint8_t {
  eScanPinKind_Normal,
  eScanPinKind_TRST,
  eScanPinKind_TCK,
  eScanPinKind_TDO,
  eScanPinKind_TDI,
  eScanPinKind_TMS,
  eScanPinKind_Power,
  eScanPinKind_Ground
};
enum TCellKind : uint8_t {
  eCellKind_Undefined,
  eCellKind_BC_0,
  eCellKind_BC_1,
  eCellKind_BC_2,
  eCellKind_BC_3,
  eCellKind_BC_4,
  eCellKind_BC_5,
  eCellKind_BC_6,
  eCellKind_BC_7,
  eCellKind_BC_8,
  eCellKind_BC_9,
  eCellKind_BC_10
};
enum TCellFunction : uint8_t {
  eCellFunction_Undefined,
  eCellFunction_Input,
  eCellFunction_Clock,
  eCellFunction_Output2,
  eCellFunction_Output3,
  eCellFunction_Control,
  eCellFunction_ControlR,
  eCellFunction_Internal,
  eCellFunction_BiDir,
  eCellFunction_ObserveOnly
};
enum TBitValue : uint8_t { eBit_Undefined, eBit_0, eBit_1, eBit_X };
enum TDisableResult : uint8_t {
  eDisableResult_Undefined,
  eDisableResult_HiZ,
  eDisableResult_Weak0,
  eDisableResult_Weak1,
  eDisableResult_Pull0,
  eDisableResult_Pull1,
  eDisableResult_Keeper
};
enum TScanClockHaltMode : uint8_t {
  eScanClockHaltMode_None,
  eScanClockHaltMode_Low,
  eScanClockHaltMode_Both
};

// Display texts, indexed by the enumerations.
inline constexpr const char* kCellKindText[12] = {"",     "BC_0", "BC_1", "BC_2", "BC_3", "BC_4",
                                                  "BC_5", "BC_6", "BC_7", "BC_8", "BC_9", "BC_10"};
inline constexpr const char* kCellFunctionText[10] = {
    "",        "Input",    "Clock",    "Output2", "Output3",
    "Control", "ControlR", "Internal", "BiDir",   "ObserveOnly"};
inline constexpr const char* kBitValueText[4] = {"", "0", "1", "X"};
inline constexpr const char* kDisableResultText[7] = {"",      "Z",     "Weak0", "Weak1",
                                                      "Pull0", "Pull1", "Keeper"};
inline constexpr const char* kPinElectricalText[8] = {
    "Input", "I/O", "Output", "Open Collector", "Passive", "HiZ", "Open Emitter", "Power"};

// BSDL keywords, indexed by the enumerations; an undefined bit or result is written as the
// language's default.
inline constexpr const char* kCellFunctionBsdl[10] = {
    "",        "INPUT",    "CLOCK",    "OUTPUT2", "OUTPUT3",
    "CONTROL", "CONTROLR", "INTERNAL", "BIDIR",   "OBSERVE_ONLY"};
inline constexpr const char* kBitValueBsdl[4] = {"X", "0", "1", "X"};
inline constexpr const char* kDisableResultBsdl[7] = {"Z",     "Z",     "WEAK0", "WEAK1",
                                                      "PULL0", "PULL1", "KEEPER"};

// An entry of one of these tables for a value that came from outside: "" beyond the table.
template <size_t N>
constexpr const char* EnumText(const char* const (&table)[N], int64_t value) {
  return value >= 0 && static_cast<size_t>(value) < N ? table[value] : "";
}

}  // namespace morvel
