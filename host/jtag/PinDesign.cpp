// The design section of a raw bit file, written and read.
#include "jtag/PinDesign.h"

namespace morvel::host::jtag {

namespace {

// Sixteen bytes per counter: width 1, flags 1, clock record 2, reset record 2, step 2 and reset
// value 8. Eight bytes per pin: ball 4, kind 1, a 1 and b 2.
constexpr size_t kCounterBytes = 16;
constexpr size_t kPinBytes = 8;
constexpr size_t kBallBytes = 4;
constexpr uint8_t kFallingEdge = 1;
constexpr uint8_t kHasReset = 2;
constexpr uint8_t kResetActiveHigh = 4;

// Appends the low `bytes` bytes of value, least significant first, and drops the higher bytes. For
// example, 0x1234 with 2 bytes appends 0x34 and then 0x12.
void Put(std::vector<uint8_t>& out, uint64_t value, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads `bytes` bytes starting at `at` as a little-endian number. The caller must have checked
// that they lie inside `in`: Decode does this once, through its exact length check.
uint64_t Get(std::span<const uint8_t> in, size_t at, unsigned bytes) {
  uint64_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in[at + i]) << (8 * i);
  return v;
}

// Accepts a non-empty name made only of uppercase letters and digits. An all-NUL ball field
// decodes to the empty string and is rejected here.
bool IsBallName(const std::string& ball) {
  if (ball.empty()) return false;
  for (const char c : ball)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

// Writes the fields in the order Decode reads them: both counts, then every counter, then every
// pin. Counts above 65535 keep only their low 16 bits.
std::vector<uint8_t> PinDesign::Encode() const {
  std::vector<uint8_t> out;
  Put(out, Counters.size(), 2);
  Put(out, Pins.size(), 2);
  for (const Counter& c : Counters) {
    Put(out, c.Width, 1);
    // The has-reset flag comes from whether Reset holds a value, so Decode can tell a missing
    // reset from a reset on record 0.
    Put(out,
        (c.FallingEdge ? kFallingEdge : 0) | (c.Reset ? kHasReset : 0) |
            (c.ResetActiveHigh ? kResetActiveHigh : 0),
        1);
    Put(out, c.Clock, 2);
    // Without a reset this writes 0, which Decode ignores because the has-reset flag is clear.
    Put(out, c.Reset.value_or(0), 2);
    // The cast to uint16_t keeps the two's-complement bits, so a step of -1 is stored as 0xFFFF.
    Put(out, static_cast<uint16_t>(c.Step), 2);
    Put(out, c.ResetValue, 8);
  }
  for (const Pin& p : Pins) {
    // Pads the ball name with NULs up to 4 bytes. Longer names are cut to their first 4
    // characters.
    for (size_t i = 0; i < kBallBytes; ++i)
      out.push_back(i < p.Ball.size() ? static_cast<uint8_t>(p.Ball[i]) : 0);
    Put(out, static_cast<uint8_t>(p.Kind), 1);
    Put(out, p.A, 1);
    Put(out, p.B, 2);
  }
  return out;
}

PinDesign PinDesign::Decode(std::span<const uint8_t> bytes) {
  // The two counts must be readable before the expected length can be worked out.
  if (bytes.size() < 4) throw PinDesignError("the design section is shorter than its counts");
  const auto counters = static_cast<size_t>(Get(bytes, 0, 2));
  const auto pins = static_cast<size_t>(Get(bytes, 2, 2));
  // The length must match exactly. For example, 1 counter and 2 pins need 4 + 16 + 16 = 36 bytes.
  if (bytes.size() != 4 + counters * kCounterBytes + pins * kPinBytes)
    throw PinDesignError("the design section's length does not match its " +
                         std::to_string(counters) + " counters and " + std::to_string(pins) +
                         " pins");
  PinDesign d;
  // Pins are decoded before counters because the counter checks need to know which records are
  // inputs.
  size_t at = 4 + counters * kCounterBytes;
  for (size_t i = 0; i < pins; ++i, at += kPinBytes) {
    Pin p;
    // The name ends at the first NUL, or after 4 bytes when the name fills the whole field.
    for (size_t k = 0; k < kBallBytes && bytes[at + k] != 0; ++k)
      p.Ball += static_cast<char>(bytes[at + k]);
    if (!IsBallName(p.Ball))
      throw PinDesignError("pin record " + std::to_string(i) + " names no ball");
    const auto kind = bytes[at + kBallBytes];
    // Any kind above Undriven (4) is rejected before the cast, so Kind always holds a named
    // enumerator.
    if (kind > static_cast<uint8_t>(Drive::Undriven))
      throw PinDesignError("pin " + p.Ball + " has the unknown kind " + std::to_string(kind));
    p.Kind = static_cast<Drive>(kind);
    p.A = bytes[at + kBallBytes + 1];
    p.B = static_cast<uint16_t>(Get(bytes, at + kBallBytes + 2, 2));
    d.Pins.push_back(std::move(p));
  }
  // True only for a record index that exists and is an input. Clocks, resets and followed pins
  // must all satisfy this, so evaluating a pin never reaches another output.
  const auto isInput = [&](size_t record) {
    return record < d.Pins.size() && d.Pins[record].Kind == Drive::Input;
  };
  at = 4;
  for (size_t i = 0; i < counters; ++i, at += kCounterBytes) {
    Counter c;
    c.Width = bytes[at];
    const uint8_t flags = bytes[at + 1];
    c.FallingEdge = (flags & kFallingEdge) != 0;
    // Flag bits other than the three defined ones are ignored.
    c.ResetActiveHigh = (flags & kResetActiveHigh) != 0;
    c.Clock = static_cast<uint16_t>(Get(bytes, at + 2, 2));
    if ((flags & kHasReset) != 0) c.Reset = static_cast<uint16_t>(Get(bytes, at + 4, 2));
    // Going through uint16_t to int16_t restores negative steps: 0xFFFF becomes -1.
    c.Step = static_cast<int16_t>(static_cast<uint16_t>(Get(bytes, at + 6, 2)));
    c.ResetValue = Get(bytes, at + 8, 8);
    const std::string name = "counter " + std::to_string(i);
    // Only widths 1 to 64 fit the uint64_t counter value and its mask.
    if (c.Width < 1 || c.Width > 64)
      throw PinDesignError(name + " is " + std::to_string(c.Width) + " bits wide");
    if (!isInput(c.Clock)) throw PinDesignError(name + " is clocked by no input");
    if (c.Reset && !isInput(*c.Reset)) throw PinDesignError(name + " is reset by no input");
    d.Counters.push_back(c);
  }
  // These checks come after the counters are decoded because a counter-bit pin needs its counter's
  // width.
  for (const Pin& p : d.Pins) {
    if (p.Kind == Drive::Constant && p.A > 1)
      throw PinDesignError("pin " + p.Ball + " is driven at the level " + std::to_string(p.A));
    // The bit must lie below the counter's width. For example, a width of 8 allows b from 0 to 7.
    // Since A is one byte, a pin can only name counters 0 to 255.
    if (p.Kind == Drive::CounterBit && (p.A >= d.Counters.size() || p.B >= d.Counters[p.A].Width))
      throw PinDesignError("pin " + p.Ball + " follows a counter bit the design does not have");
    if (p.Kind == Drive::FollowInput && !isInput(p.B))
      throw PinDesignError("pin " + p.Ball + " follows no input");
  }
  return d;
}

}  // namespace morvel::host::jtag
