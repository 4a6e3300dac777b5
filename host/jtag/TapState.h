// The IEEE 1149.1 TAP controller: the transition on each TCK rising edge, and the shortest TMS
// paths between states.
#pragma once

#include <cstdint>

#include "sdk/TapState.h"

namespace morvel::host::jtag {

// The state after one rising TCK edge with TMS at the level. Undefined stays undefined: only
// five edges with TMS high (see TapTracker) or TRST bring a TAP of unknown state to RESET.
constexpr TapState NextTapState(TapState state, bool tms) {
  constexpr TapState kNext[kTapStateCount][2] = {
      {TapState::Undefined, TapState::Undefined}, {TapState::Idle, TapState::Reset},
      {TapState::Idle, TapState::DrSelect},       {TapState::DrCapture, TapState::IrSelect},
      {TapState::DrShift, TapState::DrExit1},     {TapState::DrShift, TapState::DrExit1},
      {TapState::DrPause, TapState::DrUpdate},    {TapState::DrPause, TapState::DrExit2},
      {TapState::DrShift, TapState::DrUpdate},    {TapState::Idle, TapState::DrSelect},
      {TapState::IrCapture, TapState::Reset},     {TapState::IrShift, TapState::IrExit1},
      {TapState::IrShift, TapState::IrExit1},     {TapState::IrPause, TapState::IrUpdate},
      {TapState::IrPause, TapState::IrExit2},     {TapState::IrShift, TapState::IrUpdate},
      {TapState::Idle, TapState::DrSelect},
  };
  return kNext[static_cast<int>(state)][tms ? 1 : 0];
}

constexpr bool IsShiftState(TapState state) {
  return state == TapState::DrShift || state == TapState::IrShift;
}

// The TMS levels that move a TAP from one state to another in the fewest edges, first level in
// bit 0. To RESET this is always five edges with TMS high, which reaches RESET from wherever
// the TAP really is; from an unknown state it is those five edges and then the path from RESET.
struct TmsPath {
  uint8_t Length;
  uint16_t Bits;
};
TmsPath ShortestTmsPath(TapState from, TapState to);

// Follows a TAP from the edges it is given, also from an unknown state: five edges with TMS
// high reach RESET from anywhere.
class TapTracker {
 public:
  explicit TapTracker(TapState initial = TapState::Undefined) : FState(initial) {}
  TapState State() const { return FState; }
  void Reset() {
    FState = TapState::Reset;
    FOnes = 0;
  }
  void Edge(bool tms) {
    FOnes = tms ? static_cast<uint8_t>(FOnes < 5 ? FOnes + 1 : 5) : 0;
    FState = FOnes == 5 ? TapState::Reset : NextTapState(FState, tms);
  }

 private:
  TapState FState;
  uint8_t FOnes = 0;
};

}  // namespace morvel::host::jtag
