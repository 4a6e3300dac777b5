// The IEEE 1149.1 TAP controller states by the numbers the host's JTAG channel takes (GotoState,
// MoveState), with their names: one definition for the plug-in's routines and the host's chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morvel {

// 0 is a state that is not known, never a state a controller is in.
enum class TapState : uint8_t {
  Undefined = 0,
  Reset = 1,
  Idle = 2,
  DrSelect = 3,
  DrCapture = 4,
  DrShift = 5,
  DrExit1 = 6,
  DrPause = 7,
  DrExit2 = 8,
  DrUpdate = 9,
  IrSelect = 10,
  IrCapture = 11,
  IrShift = 12,
  IrExit1 = 13,
  IrPause = 14,
  IrExit2 = 15,
  IrUpdate = 16,
};

inline constexpr int kTapStateCount = 17;

inline constexpr std::string_view kTapStateNames[kTapStateCount] = {
    "UNDEFINED", "RESET",   "IDLE",    "DRSELECT", "DRCAPTURE", "DRSHIFT",
    "DREXIT1",   "DRPAUSE", "DREXIT2", "DRUPDATE", "IRSELECT",  "IRCAPTURE",
    "IRSHIFT",   "IREXIT1", "IRPAUSE", "IREXIT2",  "IRUPDATE"};

constexpr std::string_view TapStateName(TapState state) {
  const auto n = static_cast<size_t>(state);
  return n < kTapStateCount ? kTapStateNames[n] : std::string_view("?");
}

// A state number 1 to 16; anything else is not a state a TAP can be moved to.
constexpr std::optional<TapState> TapStateFromNumber(int number) {
  if (number < 1 || number >= kTapStateCount) return std::nullopt;
  return static_cast<TapState>(number);
}

}  // namespace morvel
