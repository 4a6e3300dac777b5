// What a configured device does with its pins: the design section of a raw bit file (see
// ConfigStream.h), which the Quartus stand-ins compile from the design (host/quartus/lib/
// logic.tcl and asm.tcl) and a simulated device runs in the chain's time.
//
// The section holds counters and pin records, little-endian:
//
//   u16 counter count C, u16 pin count P
//   C counters of 16 bytes:
//     u8 width (1 to 64)
//     u8 flags: 1 counts on the falling edge of its clock, 2 has a reset input, 4 that reset
//        is active high (else active low)
//     u16 the pin record of its clock input
//     u16 the pin record of its reset input (0 without one)
//     i16 step added at every clock edge (1 counts up, -1 down)
//     u64 reset value, which is also its value when the device starts up
//   P pin records of 8 bytes:
//     4 bytes ball name, such as "AW6", NUL-padded
//     u8 kind, u8 a, u16 b:
//       0 an input
//       1 an output at the constant level a
//       2 an output of bit b of counter a
//       3 an output following the input of pin record b, inverted when a is 1
//       4 an output the device does not drive: logic the simulated device cannot run
//
// A clock or reset must be an input record, a counter bit must lie within its counter, and
// a followed pin must be an input, so that evaluating a pin never loops.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvel::host::jtag {

class PinDesignError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PinDesign {
  struct Counter {
    unsigned Width = 1;
    bool FallingEdge = false;
    uint16_t Clock = 0;
    std::optional<uint16_t> Reset;
    bool ResetActiveHigh = false;
    int16_t Step = 1;
    uint64_t ResetValue = 0;
  };
  enum class Drive : uint8_t { Input, Constant, CounterBit, FollowInput, Undriven };
  struct Pin {
    std::string Ball;
    Drive Kind = Drive::Input;
    uint8_t A = 0;
    uint16_t B = 0;
  };

  std::vector<Counter> Counters;
  std::vector<Pin> Pins;

  std::vector<uint8_t> Encode() const;
  // Raises PinDesignError, saying what is wrong, for a section that breaks the rules above.
  static PinDesign Decode(std::span<const uint8_t> bytes);
};

}  // namespace morvel::host::jtag
