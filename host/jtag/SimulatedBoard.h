// The board around the simulated chain: what it drives into the devices' pins, and the time
// arithmetic of its clock.
//
// The sample board wires two inputs to the device at chain position 0, whatever device is
// there (a ball its package lacks, or that is no I/O pin of it, is not wired):
// - ball AF7, a clock input: a 100 MHz oscillator;
// - ball L27: the reset button, high while released. Holding the button, or asserting the
//   JTAG connector's SRST line (which the board ties to the same net), pulls it low.
// The sample project's pins (Examples/Counter/counter_pins.TCL) put clk and reset_n there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvel::host::jtag {

inline constexpr size_t kBoardDevice = 0;
inline constexpr std::string_view kBoardClockBall = "AF7";
inline constexpr std::string_view kBoardResetBall = "L27";
// 2.5 ppm fast, well within an oscillator's tolerance. The host's boundary sampling takes its
// two captures 2 ms apart in TCK time (see SimulatedChain.h), which is a whole number of
// periods of an exact 100 MHz: such a clock would read the same level in both and never show
// as toggling. This one slips by half a period over that window.
inline constexpr uint64_t kBoardClockHz = 100'000'250;

enum class BoardSignal : uint8_t { None, Clock, Reset };

// A clock of `hz` whose rising edges fall on whole periods counted from time 0: its rising
// and falling edges in (0, ns], and its level at ns (high in the first half of a period).
uint64_t RisingEdges(uint64_t hz, uint64_t ns);
uint64_t FallingEdges(uint64_t hz, uint64_t ns);
bool ClockLevel(uint64_t hz, uint64_t ns);

class SimulatedBoard {
 public:
  // What the board drives into a ball of the device at a chain position.
  static BoardSignal SignalAt(size_t device, std::string_view ball);

  // The reset net: low while the button is held or SRST is asserted. `now` is the chain's
  // time, from which a design that the net resets counts again once it is released.
  void HoldReset(bool held, uint64_t now) { Set(held, FSrst, now); }
  void SetSrst(bool asserted, uint64_t now) { Set(FHeld, asserted, now); }
  bool ResetHeld() const { return FHeld; }
  bool ResetLevel() const { return !(FHeld || FSrst); }
  // When the net last changed level; 0 while it never has.
  uint64_t ResetChangedAt() const { return FChangedAt; }

 private:
  void Set(bool held, bool srst, uint64_t now) {
    const bool before = ResetLevel();
    FHeld = held;
    FSrst = srst;
    if (ResetLevel() != before) FChangedAt = now;
  }

  bool FHeld = false;
  bool FSrst = false;
  uint64_t FChangedAt = 0;
};

}  // namespace morvel::host::jtag
