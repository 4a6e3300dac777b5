// BSDL text from a driver's entity: port list and pin map from the scan pins, the TAP and
// instruction attributes, the register access and the boundary register.
#include "BsdlWriter.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include "sdk/BsdlTypes.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"

namespace morvel::host {

namespace {

namespace info = dispid::info;
namespace b = dispid::bsdl;

// Holds one boundary cell as read from the driver; a negative Control means the cell has no
// control cell, which selects the shorter register entry later on.
struct Cell {
  int32_t Number, Kind, Function, Safe, Control, DisableValue, DisableResult;
  std::string Port;
};

// Holds one port. Balls gets one entry per scan pin that shares the name, and more than one entry
// makes the port a bit_vector.
struct Port {
  std::string Name;
  std::string Mode;
  std::vector<std::string> Balls;
};

// A BSDL string attribute split over lines joined with "&".
std::string Concatenated(const std::vector<std::string>& items, const std::string& separator) {
  // Finished lines are quoted and end with " &". The separator follows every item but the last,
  // and an empty list still yields one empty quoted string.
  std::string out;
  std::string line;
  for (size_t i = 0; i < items.size(); ++i) {
    std::string item = items[i] + (i + 1 < items.size() ? separator : "");
    // A new line starts only when the current one is non-empty and would pass 90 characters, so a
    // single item longer than that still stands alone on its line.
    if (!line.empty() && line.size() + item.size() > 90) {
      out += "    \"" + line + "\" &\n";
      line.clear();
    }
    line += item;
  }
  return out + "    \"" + line + "\"";
}

// Writes the low count bits most significant first; for example, Bits(5, 4) gives "0101".
std::string Bits(uint32_t value, int count) {
  std::string s;
  for (int i = count - 1; i >= 0; --i) s += ((value >> i) & 1u) != 0 ? '1' : '0';
  return s;
}

// Fetches the indexed child object of target; no null check is made here.
DispatchPtr Object(const DispatchPtr& target, DISPID id, int32_t index) {
  return Call(target, id, index).AsObject();
}

}  // namespace

// Reads everything from the driver first (cells, then ports), then builds the text in BSDL order.
// It throws std::runtime_error when the driver has no entity or a scan pin has no name.
std::string WriteBsdl(const DispatchPtr& driver) {
  const DispatchPtr entity = Call(driver, info::GetBSDLEntity).AsObject();
  if (!entity) throw std::runtime_error("the device has no boundary-scan description");
  const std::string name = Call(entity, b::Entity_GetName).AsText();
  const std::string package = Call(driver, info::GetPackageName).AsText();
  const uint32_t idcode = Call(driver, info::GetIdCode).AsUInt();
  // The compiled-in records leave the entity's instruction length at 0: the driver knows it.
  const int32_t irLength = Call(driver, info::GetInstructionLength).AsInt();

  const int32_t cellCount = Call(entity, b::Entity_GetBoundaryCellCount).AsInt();
  std::vector<Cell> cells;
  cells.reserve(static_cast<size_t>(cellCount));
  // Cells are kept in the order the entity lists them; the boundary register below writes them
  // back to front.
  for (int32_t i = 0; i < cellCount; ++i) {
    const DispatchPtr c = Object(entity, b::Entity_GetBoundaryCell, i);
    cells.push_back(
        {Call(c, b::Cell_GetCellNumber).AsInt(), Call(c, b::Cell_GetCellKind).AsInt(),
         Call(c, b::Cell_GetCellFunction).AsInt(), Call(c, b::Cell_GetSafeBit).AsInt(),
         Call(c, b::Cell_GetControlCellNumber).AsInt(), Call(c, b::Cell_GetDisableValue).AsInt(),
         Call(c, b::Cell_GetDisableResult).AsInt(), Call(c, b::Cell_GetPortId).AsText()});
  }

  // Ports in the order of the pins; supply and ground balls sharing a name form a vector.
  std::map<std::string, int32_t> tapKinds;
  // Maps each TAP pin's name to the getter that returned it. Getters that return no pin (for
  // example, a device without TRST) are skipped, and if two return the same name the later one
  // wins.
  for (DISPID id : {b::Entity_GetPin_TDI, b::Entity_GetPin_TDO, b::Entity_GetPin_TMS,
                    b::Entity_GetPin_TCK, b::Entity_GetPin_TRST}) {
    const DispatchPtr pin = Call(entity, id).AsObject();
    if (pin) tapKinds[Call(pin, b::ScanPin_GetPinName).AsText()] = static_cast<int32_t>(id);
  }
  std::vector<Port> ports;
  std::map<std::string, size_t> portIndex;
  const int32_t pinCount = Call(entity, b::Entity_GetPinCount).AsInt();
  for (int32_t i = 0; i < pinCount; ++i) {
    const DispatchPtr pin = Object(entity, b::Entity_GetPin, i);
    const std::string pinName = Call(pin, b::ScanPin_GetPinName).AsText();
    const std::string ball = Call(pin, b::ScanPin_GetPinNumber).AsText();
    if (pinName.empty()) throw std::runtime_error("scan pin " + ball + " has no name");
    // emplace keeps the first index for a name, so only the first pin with that name decides the
    // port's mode; later pins only add their ball.
    const auto [it, added] = portIndex.emplace(pinName, ports.size());
    if (!added) {
      ports[it->second].Balls.push_back(ball);
      continue;
    }
    // Only ports whose cells 1149.1 can name take part in the boundary register; the others
    // (supplies, analog and transceiver pins) are linkage.
    bool scanned = false;
    // A pin counts as scanned if any of its cells has a defined kind.
    const int32_t pinCells = Call(pin, b::ScanPin_GetBoundaryCellCount).AsInt();
    for (int32_t c = 0; c < pinCells; ++c)
      if (Call(Object(pin, b::ScanPin_GetBoundaryCell, c), b::Cell_GetCellKind).AsInt() !=
          eCellKind_Undefined)
        scanned = true;
    const int32_t direction = Call(pin, b::ScanPin_GetDirection).AsInt();
    std::string mode = "linkage";
    // TAP pins take their mode from their role (TDO out, the rest in) whatever their direction.
    // Any other pin stays linkage unless it is scanned and has one of the listed directions.
    if (const auto tap = tapKinds.find(pinName); tap != tapKinds.end())
      mode = tap->second == b::Entity_GetPin_TDO ? "out" : "in";
    else if (scanned && direction == eElectricInput)
      mode = "in";
    else if (scanned && direction == eElectricIO)
      mode = "inout";
    else if (scanned && (direction == eElectricOutput || direction == eElectricOpenCollector ||
                         direction == eElectricHiZ))
      mode = "out";
    ports.push_back({pinName, mode, {ball}});
  }

  std::string out;
  // std::snprintf cuts any formatted line longer than this buffer.
  char line[256];
  out += "-- " + name + ": boundary-scan description of a Stratix V device, written by\n";
  out += "-- morvel-host from the plug-in's compiled-in description.\n";
  out += "-- Transceiver ports are linkage; their test cells, which IEEE 1149.1 cannot name,\n";
  out += "-- are listed as internal cells.\n\n";
  out += "entity " + name + " is\n\n";
  out += "  generic (PHYSICAL_PIN_MAP : string := \"" + package + "\");\n\n  port (\n";
  // Every port but the last ends in a semicolon, as a VHDL port list requires.
  for (size_t i = 0; i < ports.size(); ++i) {
    const Port& p = ports[i];
    std::string type = "bit";
    if (p.Balls.size() > 1) type = "bit_vector (1 to " + std::to_string(p.Balls.size()) + ")";
    out += "    " + p.Name + " : " + p.Mode + " " + type + (i + 1 < ports.size() ? ";\n" : "\n");
  }
  out += "  );\n\n  use STD_1149_1_2001.all;\n\n";
  out += "  attribute COMPONENT_CONFORMANCE of " + name + " : entity is \"" +
         Call(entity, b::Entity_GetConformanceStatement).AsText() + "\";\n";
  out += "  attribute PIN_MAP of " + name + " : entity is PHYSICAL_PIN_MAP;\n\n";
  std::vector<std::string> map;
  for (const Port& p : ports) {
    // A single ball is written bare and several as "(a, b)".
    std::string balls = p.Balls.size() == 1 ? p.Balls.front() : "(";
    if (p.Balls.size() > 1) {
      for (size_t k = 0; k < p.Balls.size(); ++k)
        balls.append(k > 0 ? ", " : "").append(p.Balls[k]);
      balls += ")";
    }
    map.push_back(p.Name + " : " + balls);
  }
  out += "  constant " + package + " : PIN_MAP_STRING :=\n" + Concatenated(map, ", ") + ";\n\n";

  const double speed = Call(entity, b::Entity_GetScanClockMaxSpeed).AsReal();
  const int32_t halt = Call(entity, b::Entity_GetScanClockHaltMode).AsInt();
  // The map is walked in pin-name order, so the TAP attributes appear sorted by name rather than
  // by role. TCK is the only role not named here, so it falls to the nullptr branch.
  for (const auto& [pinName, id] : tapKinds) {
    const char* attribute = id == b::Entity_GetPin_TDI    ? "TAP_SCAN_IN"
                            : id == b::Entity_GetPin_TDO  ? "TAP_SCAN_OUT"
                            : id == b::Entity_GetPin_TMS  ? "TAP_SCAN_MODE"
                            : id == b::Entity_GetPin_TRST ? "TAP_SCAN_RESET"
                                                          : nullptr;
    if (attribute != nullptr) {
      out += std::string("  attribute ") + attribute + " of " + pinName + " : signal is true;\n";
    } else {
      // The speed is printed in MHz with an e6 suffix, so 10000000 gives "10.0e6". A halt mode of
      // 2 writes BOTH and any other value writes LOW.
      std::snprintf(line, sizeof line,
                    "  attribute TAP_SCAN_CLOCK of %s : signal is (%.1fe6, %s);\n", pinName.c_str(),
                    speed / 1e6, halt == 2 ? "BOTH" : "LOW");
      out += line;
    }
  }

  out += "\n  attribute INSTRUCTION_LENGTH of " + name + " : entity is " +
         std::to_string(irLength) + ";\n";
  std::vector<std::string> opcodes;
  std::vector<std::string> privates;
  const int32_t opcodeCount = Call(entity, b::Entity_GetInstructionOpcodeCount).AsInt();
  for (int32_t i = 0; i < opcodeCount; ++i) {
    const DispatchPtr op = Object(entity, b::Entity_GetInstructionOpcode, i);
    const std::string opName = Call(op, b::OpCode_GetInstructionName).AsText();
    opcodes.push_back(opName + " (" + Call(op, b::OpCode_GetOpCodePattern).AsText() + ")");
    if (opName == "PRIVATE") privates.push_back(opName);
  }
  // With an instruction length of 10, the capture line below gets eight zeros then 01; a length of
  // 2 or less gives just "01".
  out += "  attribute INSTRUCTION_OPCODE of " + name + " : entity is\n" +
         Concatenated(opcodes, ", ") + ";\n";
  // The capture pattern ends in 01 as the standard requires.
  out += "  attribute INSTRUCTION_CAPTURE of " + name + " : entity is \"" +
         std::string(static_cast<size_t>(irLength > 2 ? irLength - 2 : 0), '0') + "01\";\n";
  // This attribute is written only when at least one opcode is named PRIVATE.
  if (!privates.empty())
    out += "  attribute INSTRUCTION_PRIVATE of " + name + " : entity is\n" +
           Concatenated(privates, ", ") + ";\n";
  // Splits the code into the 1149.1 fields: version (bits 31 to 28), part number (27 to 12) and
  // manufacturer (11 to 1). The final "1" is written as a fixed value and not taken from bit 0.
  out += "\n  attribute IDCODE_REGISTER of " + name + " : entity is\n    \"" +
         Bits(idcode >> 28, 4) + "\" & \"" + Bits((idcode >> 12) & 0xFFFF, 16) + "\" & \"" +
         Bits((idcode >> 1) & 0x7FF, 11) + "\" & \"1\";\n";
  // The user code is left fully undefined as 32 X bits.
  out += "  attribute USERCODE_REGISTER of " + name + " : entity is\n    \"" +
         std::string(32, 'X') + "\";\n";
  std::vector<std::string> access;
  const int32_t registerCount = Call(entity, b::Entity_GetRegisterAssociationCount).AsInt();
  // Each entry is the register name, a bracketed length only when it is positive, and the opcode
  // names that reach it; a register R of length 3 reached by A and B gives "R[3] (A, B)".
  for (int32_t i = 0; i < registerCount; ++i) {
    const DispatchPtr reg = Object(entity, b::Entity_GetRegisterAssociation, i);
    std::string text = Call(reg, b::Register_GetRegisterName).AsText();
    if (const int32_t length = Call(reg, b::Register_GetRegisterLength).AsInt(); length > 0)
      text.append("[").append(std::to_string(length)).append("]");
    text.append(" (");
    const int32_t n = Call(reg, b::Register_GetInstructionOpcodeCount).AsInt();
    for (int32_t k = 0; k < n; ++k) {
      const DispatchPtr op = Object(reg, b::Register_GetInstructionOpcode, k);
      text.append(k > 0 ? ", " : "").append(Call(op, b::OpCode_GetInstructionName).AsText());
    }
    access.push_back(text + ")");
  }
  out += "  attribute REGISTER_ACCESS of " + name + " : entity is\n" + Concatenated(access, ", ") +
         ";\n\n";

  // The stated length comes from the entity and is not checked against the number of cells read.
  const int32_t length = Call(entity, b::Entity_GetBoundaryLength).AsInt();
  out +=
      "  attribute BOUNDARY_LENGTH of " + name + " : entity is " + std::to_string(length) + ";\n";
  out += "  attribute BOUNDARY_REGISTER of " + name + " : entity is\n";
  out += "    -- num   cell   port            function   safe [ccell disval rslt]\n";
  // Walks the cells from the last index down to 0. Each entry but the one for index 0 ends with
  // ",\" &", and index 0 closes the string with "\";".
  for (size_t i = cells.size(); i-- > 0;) {
    const Cell& c = cells[i];
    // Cells of undefined kind, which 1149.1 cannot name, are written as internal BC_4 cells with
    // an X safe value and no port.
    if (c.Kind == eCellKind_Undefined) {
      std::snprintf(line, sizeof line, "    \"%-5d (BC_4, *, INTERNAL, X)", c.Number);
    } else if (c.Control >= 0) {
      std::snprintf(line, sizeof line, "    \"%-5d (%s, %s, %s, %s, %d, %s, %s)", c.Number,
                    EnumText(kCellKindText, c.Kind), c.Port.c_str(),
                    EnumText(kCellFunctionBsdl, c.Function), EnumText(kBitValueBsdl, c.Safe),
                    c.Control, EnumText(kBitValueBsdl, c.DisableValue),
                    EnumText(kDisableResultBsdl, c.DisableResult));
    } else {
      std::snprintf(line, sizeof line, "    \"%-5d (%s, %s, %s, %s)", c.Number,
                    EnumText(kCellKindText, c.Kind), c.Port.c_str(),
                    EnumText(kCellFunctionBsdl, c.Function), EnumText(kBitValueBsdl, c.Safe));
    }
    out += line;
    out += i > 0 ? ",\" &\n" : "\";\n";
  }
  // The entity closes with its own name.
  out += "\nend " + name + ";\n";
  return out;
}

}  // namespace morvel::host
