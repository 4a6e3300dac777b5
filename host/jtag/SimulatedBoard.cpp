// The sample board's wiring and its clock's edges.
#include "jtag/SimulatedBoard.h"

namespace morvel::host::jtag {

namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000;

// floor(ns * hz / 1e9) without overflow for any time and any frequency below 18 GHz.
uint64_t Periods(uint64_t hz, uint64_t ns) {
  return ns / kNsPerSecond * hz + ns % kNsPerSecond * hz / kNsPerSecond;
}

}  // namespace

uint64_t RisingEdges(uint64_t hz, uint64_t ns) {
  return Periods(hz, ns);
}

uint64_t FallingEdges(uint64_t hz, uint64_t ns) {
  return (Periods(2 * hz, ns) + 1) / 2;
}

bool ClockLevel(uint64_t hz, uint64_t ns) {
  return Periods(2 * hz, ns) % 2 == 0;
}

BoardSignal SimulatedBoard::SignalAt(size_t device, std::string_view ball) {
  if (device != kBoardDevice) return BoardSignal::None;
  if (ball == kBoardClockBall) return BoardSignal::Clock;
  if (ball == kBoardResetBall) return BoardSignal::Reset;
  return BoardSignal::None;
}

}  // namespace morvel::host::jtag
