// The host JTAG device's boundary sampling, which the pins panel calls on its scan timer: the
// device's SAMPLE/PRELOAD instruction, two captures of its boundary register through the
// channel, and every scan pin's and boundary cell's value written into the boundary-scan
// entity through identifier 509024.
//
// The sampling window: the register is captured and shifted out, then the TAP waits
// kSampleWindowCycles TCK cycles in Run-Test/Idle (2 ms at the simulated chain's 10 MHz TCK,
// and about that on a real cable), then it is captured and shifted out again. A cell that
// read the same both times has that value (0 or 1); one that differed is toggling (2): a
// signal that changes faster than a few milliseconds, such as a clock, shows as toggling, a
// slower one as its level at the moment. A pin has the value of the cell that reads its ball
// (its input cell, else its output cell); a pin without a cell (supply, ground, the TAP's own
// pins, transceiver pins) is written 0.
//
// Waiting in IDLE rather than on the host's clock keeps the host thread's cost to the two
// scans, and lets the simulated chain's settable clock stand still in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/Dispatch.h"

namespace morvel::host {

inline constexpr unsigned kSampleWindowCycles = 20000;

// What an entity's boundary register and pins are, read once through its dispatch interface.
// Elements are held without references: they live as long as their entity, which lives as
// long as its driver.
class TBoundaryMap {
 public:
  struct Pin {
    IDispatch* Object = nullptr;
    std::string Name;
    std::string Number;
    int32_t Cell = -1;  // the cell whose value the pin has; -1 for none
  };

  // Raises OleError when the entity describes no boundary register.
  explicit TBoundaryMap(IDispatch* entity);

  IDispatch* Entity() const { return FEntity; }
  unsigned Length() const { return FLength; }
  uint32_t SampleInstruction() const { return FSample; }
  const std::vector<Pin>& Pins() const { return FPins; }
  // Writes the values of a sample (0, 1 or 2 per cell number) into the cells and pins.
  void Write(const std::vector<uint8_t>& cells) const;

 private:
  IDispatch* FEntity;
  unsigned FLength = 0;
  uint32_t FSample = 0;
  std::vector<IDispatch*> FCells;  // by cell number; null for a number no cell has
  std::vector<Pin> FPins;
};

// One boundary sample: the two captures, element i for cell i, and the values written.
struct TBoundarySample {
  uint64_t TakenAt = 0;  // the host's clock (milliseconds) when the first capture was taken
  std::vector<uint8_t> First;
  std::vector<uint8_t> Second;
  std::vector<uint8_t> Values;  // 0, 1, or 2 where the captures differ
};

}  // namespace morvel::host
