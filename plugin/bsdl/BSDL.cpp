// The boundary-scan object model: element invocation across adapters, descriptions and the
// adapters' dispatch tables.
#include "plugin/bsdl/BSDL.h"

#include "sdk/DriverDispIds.h"

namespace morvel {

namespace {

// Enumeration texts with a guard for values that arrived from outside the table's range.
template <size_t N>
const char* TextOf(const char* const (&table)[N], unsigned value) {
  // Any value at or past the table's size gives empty text. With a three-entry table, value 2
  // yields the last name and value 5 yields "". The parameter is unsigned, so a negative
  // enumerator converted to it also lands past the end.
  return value < N ? table[value] : "";
}

// Returns the own adapter of the list entry at the index. An index below zero, or at or past the
// size, gives null, so asking for element 3 of three yields null rather than reading past the
// vector.
template <class T>
DispatchPtr ImplAt(const std::vector<T*>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<size_t>(index)]->OwnImplPtr();
}

// Hands out the element's own adapter rather than the element object; a null element gives null.
DispatchPtr ImplOf(const TBSDLObject* object) {
  return object == nullptr ? nullptr : object->OwnImplPtr();
}

// Hands out the element object itself as a dispatch object, so calls reach TBSDLObject::Invoke and
// through it both of the element's adapters; a null element gives null.
DispatchPtr ObjectOf(TBSDLObject* object) {
  return object == nullptr ? nullptr : DispatchPtr(object->AsDispatch());
}

}  // namespace

// Pad("TDI", 5) gives "TDI  ", while Pad("BOUNDARY", 5) returns "BOUNDARY" unchanged, so a long
// value pushes the later columns of a description to the right.
std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// ---- elements ----

HRESULT TBSDLObject::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                            DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                            UINT* puArgErr) {
  // An operation belongs to the first adapter whose table has it, and its answer (a failure
  // too) is the element's; the service query asks every adapter, since the element is each of
  // their kinds.
  for (TAbstractSupportService* impl : FImplementators)
    if (impl->GetDispatchTable().Find(dispIdMember) != nullptr)
      return impl->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                          puArgErr);
  // Reached only when no adapter's table lists the identifier; any identifier other than the
  // service query then ends here as E_NOTIMPL.
  HRESULT hr = E_NOTIMPL;
  if (dispIdMember != kDispIdSupportsService) return hr;
  // Asks the base adapter, then the own adapter. A failure from either is returned at once, and a
  // true Boolean answer stops the loop. When neither says true, the own adapter's answer is what
  // comes back. With a null pVarResult no answer can be seen, so both adapters are asked.
  for (TAbstractSupportService* impl : FImplementators) {
    hr = impl->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                      puArgErr);
    if (FAILED(hr)) return hr;
    if (pVarResult != nullptr && pVarResult->vt == VT_BOOL && pVarResult->boolVal != 0) break;
  }
  return hr;
}

// The same rule as the service query in Invoke, checked directly: true as soon as either adapter
// supports the name, false only when both refuse it.
bool TBSDLObject::Supports(std::string_view service) const {
  for (const TAbstractSupportService* impl : FImplementators)
    if (impl->Supports(service)) return true;
  return false;
}

// Name and number are each padded to 12, so a pin named "TDI" is followed by nine blanks before "
// Number:". The direction text is empty for a direction outside the table.
std::string TScanPin::GetDescription() {
  return " Pin Name:" + Pad(PinName, 12) + " Number:" + Pad(PinNumber, 12) +
         " IO:" + TextOf(kPinElectricalText, Direction);
}

// Unpadded: name "TDI" and number "A1" give "TDI(A1)-" followed by the direction text.
std::string TScanPin::GetShortDescription() {
  return PinName + "(" + PinNumber + ")-" + TextOf(kPinElectricalText, Direction);
}

// The first two cells fill the fixed slots and later ones go to FMoreCells, while FCellCount
// counts all of them. After three calls the count is 3 and the third cell sits at FMoreCells[0].
// The same cell added twice is stored twice.
void TScanPin::AddBoundaryCell(TBoundaryCell* cell) {
  if (static_cast<size_t>(FCellCount) < FCells.size())
    FCells[static_cast<size_t>(FCellCount)] = cell;
  else
    FMoreCells.push_back(cell);
  ++FCellCount;
}

// Maps the index across both stores: index 1 reads FCells[1] and index 2 reads FMoreCells[0].
// Negative indices, and indices not yet added, give null.
TBoundaryCell* TScanPin::BoundaryCell(int32_t index) const {
  if (index < 0 || index >= FCellCount) return nullptr;
  const auto i = static_cast<size_t>(index);
  return i < FCells.size() ? FCells[i] : FMoreCells[i - FCells.size()];
}

// The description stops after the safe bit when the cell has no control cell; no closing
// parenthesis is written either way, as the host's listings expect.
std::string TBoundaryCell::GetDescription() {
  // Built by appending: GCC 12 misreads chains of "literal" + string at -O3 (-Wrestrict).
  std::string text = Pad(std::to_string(CellNumber), 4);
  // The cell number is padded to 4 and is followed by an opening parenthesis. Kind, port and
  // function are each padded to 10 and the safe bit to 2, joined by commas. An enumeration outside
  // its table still fills its column with blanks.
  text.append("(")
      .append(Pad(TextOf(kCellKindText, CellKind), 10))
      .append(",")
      .append(Pad(PortId, 10))
      .append(",")
      .append(Pad(TextOf(kCellFunctionText, CellFunction), 10))
      .append(",")
      .append(Pad(TextOf(kBitValueText, SafeBit), 2));
  // ControlCellNumber starts at -1, so only a cell given a control cell number of zero or more
  // gets these three fields. A comma follows each of them, the last one included.
  if (ControlCellNumber >= 0) {
    text.append(",")
        .append(Pad(std::to_string(ControlCellNumber), 4))
        .append(",")
        .append(Pad(TextOf(kBitValueText, DisableValue), 2))
        .append(",")
        .append(Pad(TextOf(kDisableResultText, DisableResult), 10))
        .append(",");
    // The pin name is written only inside this branch, so a cell with no control cell never shows
    // its pin even when Pin is set.
    if (Pin != nullptr) text.append(" Pin:").append(Pin->PinName);
  }
  return text;
}

// The name is padded to 10, and the length in brackets appears only when it is above zero. Then
// each opcode is written as name(pattern) in insertion order. For example, register "BYPASS" of
// length 1 holding opcode BYPASS with pattern "11" gives "BYPASS    [1] (BYPASS(11))". No entries
// give " ()" after the name.
std::string TRegisterAssociation::GetDescription() {
  std::string text = Pad(RegisterName, 10);
  if (RegisterLength > 0) text.append("[").append(std::to_string(RegisterLength)).append("]");
  text.append(" (");
  // Suppresses the comma before the first entry only.
  bool first = true;
  for (const auto& [name, opcode] : InstructionOpCodes) {
    if (!first) text.append(",");
    first = false;
    text.append(name).append("(");
    // An entry with a null opcode still shows its name, with empty parentheses.
    if (opcode != nullptr) text.append(opcode->OpCodePattern);
    text.append(")");
  }
  return text.append(")");
}

// ---- adapters ----

std::string TBSDLObject_Impl::GetDescription() {
  // Forwards to the element's virtual description, so each kind's override answers. A pin mapping,
  // which has no override, yields the base's empty text.
  return FOwner.GetDescription();
}
std::string TBSDLObject_Impl::GetShortDescription() {
  return FOwner.GetShortDescription();
}
// Null while the element has no entity; otherwise the entity's adapter rather than the entity
// object.
DispatchPtr TBSDLObject_Impl::GetEntity() {
  TBSDLEntity* entity = FOwner.Entity();
  return entity == nullptr ? nullptr : DispatchPtr(&entity->Impl);
}

// Built once, on the first call, as function-local statics. The base adapter of every element
// shares this table, which has no parent and names only the "BSDLObject" service.
const DispatchTable& TBSDLObject_Impl::Table() {
  using C = TBSDLObject_Impl;
  namespace id = dispid::bsdl;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::GetDescription, C, GetDescription),
                      MORVEL_DISP(id::GetShortDescription, C, GetShortDescription),
                      MORVEL_DISP(id::GetEntity, C, GetEntity));
  static const DispatchTable table(kEntries, {"BSDLObject"}, nullptr);
  return table;
}

// The owner is the scan pin that embeds this adapter and passes itself in, which is what lets
// Pin() cast it back.
TScanPin_Impl::TScanPin_Impl(TScanPin& owner) : TBSDLObject_Impl(owner) {}
// The downcast holds because this adapter is only constructed from a TScanPin.
TScanPin& TScanPin_Impl::Pin() {
  return static_cast<TScanPin&>(FOwner);
}
int32_t TScanPin_Impl::GetDirection() {
  return Pin().Direction;
}
std::string TScanPin_Impl::GetPinName() {
  return Pin().PinName;
}
std::string TScanPin_Impl::GetPinNumber() {
  return Pin().PinNumber;
}
int32_t TScanPin_Impl::GetKind() {
  return Pin().Kind;
}
// Null when the pin has no mapping; otherwise the mapping's own adapter.
DispatchPtr TScanPin_Impl::GetPinMapping() {
  return ImplOf(Pin().PinMapping);
}
int32_t TScanPin_Impl::GetBoundaryCellCount() {
  return Pin().BoundaryCellCount();
}
// Goes through BoundaryCell's range check, so a bad index gives null.
DispatchPtr TScanPin_Impl::GetBoundaryCell(int32_t index) {
  return ImplOf(Pin().BoundaryCell(index));
}
int32_t TScanPin_Impl::GetCurrentValue() {
  return Pin().CurrentValue;
}
// Stores the value unchecked; any int32_t is accepted.
void TScanPin_Impl::SetCurrentValue(int32_t value) {
  Pin().CurrentValue = value;
}

// Names the "ScanPin" and "BSDLValueHolder" services, with the base table as parent. The write
// entry uses the shared SetCurrentValue identifier, which the boundary cell table also lists.
const DispatchTable& TScanPin_Impl::Table() {
  using C = TScanPin_Impl;
  namespace id = dispid::bsdl;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::ScanPin_GetDirection, C, GetDirection),
                      MORVEL_DISP(id::ScanPin_GetPinName, C, GetPinName),
                      MORVEL_DISP(id::ScanPin_GetPinNumber, C, GetPinNumber),
                      MORVEL_DISP(id::ScanPin_GetKind, C, GetKind),
                      MORVEL_DISP(id::ScanPin_GetPinMapping, C, GetPinMapping),
                      MORVEL_DISP(id::ScanPin_GetBoundaryCellCount, C, GetBoundaryCellCount),
                      MORVEL_DISP(id::ScanPin_GetBoundaryCell, C, GetBoundaryCell),
                      MORVEL_DISP(id::ScanPin_GetCurrentValue, C, GetCurrentValue),
                      MORVEL_DISP(id::SetCurrentValue, C, SetCurrentValue));
  static const DispatchTable table(kEntries, {"ScanPin", "BSDLValueHolder"},
                                   &TBSDLObject_Impl::Table());
  return table;
}

TBoundaryCell_Impl::TBoundaryCell_Impl(TBoundaryCell& owner) : TBSDLObject_Impl(owner) {}
// The downcast holds because this adapter is only constructed from the TBoundaryCell that embeds
// it.
TBoundaryCell& TBoundaryCell_Impl::Cell() {
  return static_cast<TBoundaryCell&>(FOwner);
}
int32_t TBoundaryCell_Impl::GetCellNumber() {
  return Cell().CellNumber;
}
int32_t TBoundaryCell_Impl::GetCellKind() {
  return Cell().CellKind;
}
std::string TBoundaryCell_Impl::GetPortId() {
  return Cell().PortId;
}
int32_t TBoundaryCell_Impl::GetCellFunction() {
  return Cell().CellFunction;
}
int32_t TBoundaryCell_Impl::GetSafeBit() {
  return Cell().SafeBit;
}
int32_t TBoundaryCell_Impl::GetControlCellNumber() {
  return Cell().ControlCellNumber;
}
int32_t TBoundaryCell_Impl::GetDisableValue() {
  return Cell().DisableValue;
}
int32_t TBoundaryCell_Impl::GetDisableResult() {
  return Cell().DisableResult;
}
// Pin, ControlCell and TargetCell each come back as their own adapter, or as null when unset.
DispatchPtr TBoundaryCell_Impl::GetPin() {
  return ImplOf(Cell().Pin);
}
DispatchPtr TBoundaryCell_Impl::GetControlCell() {
  return ImplOf(Cell().ControlCell);
}
DispatchPtr TBoundaryCell_Impl::GetTargetCell() {
  return ImplOf(Cell().TargetCell);
}
int32_t TBoundaryCell_Impl::GetCurrentValue() {
  return Cell().CurrentValue;
}
// Stores the value unchecked, as for scan pins.
void TBoundaryCell_Impl::SetCurrentValue(int32_t value) {
  Cell().CurrentValue = value;
}

// Like the pin table: "BoundaryCell" plus "BSDLValueHolder", with the base table as parent.
const DispatchTable& TBoundaryCell_Impl::Table() {
  using C = TBoundaryCell_Impl;
  namespace id = dispid::bsdl;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::Cell_GetCellNumber, C, GetCellNumber),
                      MORVEL_DISP(id::Cell_GetCellKind, C, GetCellKind),
                      MORVEL_DISP(id::Cell_GetPortId, C, GetPortId),
                      MORVEL_DISP(id::Cell_GetCellFunction, C, GetCellFunction),
                      MORVEL_DISP(id::Cell_GetSafeBit, C, GetSafeBit),
                      MORVEL_DISP(id::Cell_GetControlCellNumber, C, GetControlCellNumber),
                      MORVEL_DISP(id::Cell_GetDisableValue, C, GetDisableValue),
                      MORVEL_DISP(id::Cell_GetDisableResult, C, GetDisableResult),
                      MORVEL_DISP(id::Cell_GetPin, C, GetPin),
                      MORVEL_DISP(id::Cell_GetControlCell, C, GetControlCell),
                      MORVEL_DISP(id::Cell_GetTargetCell, C, GetTargetCell),
                      MORVEL_DISP(id::Cell_GetCurrentValue, C, GetCurrentValue),
                      MORVEL_DISP(id::SetCurrentValue, C, SetCurrentValue));
  static const DispatchTable table(kEntries, {"BoundaryCell", "BSDLValueHolder"},
                                   &TBSDLObject_Impl::Table());
  return table;
}

TPinMapping_Impl::TPinMapping_Impl(TPinMapping& owner) : TBSDLObject_Impl(owner) {}
// The downcast holds because this adapter is only constructed from the TPinMapping that embeds it.
TPinMapping& TPinMapping_Impl::Mapping() {
  return static_cast<TPinMapping&>(FOwner);
}
std::string TPinMapping_Impl::GetPinName() {
  return Mapping().PinName;
}
std::string TPinMapping_Impl::GetPinNumber() {
  return Mapping().PinNumber;
}
// Null when the mapping names no scan pin.
DispatchPtr TPinMapping_Impl::GetScanPin() {
  return ImplOf(Mapping().ScanPin);
}

// Names only "PinMapping", with the base table as parent.
const DispatchTable& TPinMapping_Impl::Table() {
  using C = TPinMapping_Impl;
  namespace id = dispid::bsdl;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::PinMapping_GetPinName, C, GetPinName),
                      MORVEL_DISP(id::PinMapping_GetPinNumber, C, GetPinNumber),
                      MORVEL_DISP(id::PinMapping_GetScanPin, C, GetScanPin));
  static const DispatchTable table(kEntries, {"PinMapping"}, &TBSDLObject_Impl::Table());
  return table;
}

TInstructionOpCode_Impl::TInstructionOpCode_Impl(TInstructionOpCode& owner)
    : TBSDLObject_Impl(owner) {}
// The downcast holds because this adapter is only constructed from the TInstructionOpCode that
// embeds it.
TInstructionOpCode& TInstructionOpCode_Impl::OpCode() {
  return static_cast<TInstructionOpCode&>(FOwner);
}
std::string TInstructionOpCode_Impl::GetInstructionName() {
  return OpCode().InstructionName;
}
std::string TInstructionOpCode_Impl::GetOpCodePattern() {
  return OpCode().OpCodePattern;
}

// Only the name and the pattern are reachable; InstructionCode has no entry here.
const DispatchTable& TInstructionOpCode_Impl::Table() {
  using C = TInstructionOpCode_Impl;
  namespace id = dispid::bsdl;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::OpCode_GetInstructionName, C, GetInstructionName),
                      MORVEL_DISP(id::OpCode_GetOpCodePattern, C, GetOpCodePattern));
  static const DispatchTable table(kEntries, {"InstructionOpCode"}, &TBSDLObject_Impl::Table());
  return table;
}

TRegisterAssociation_Impl::TRegisterAssociation_Impl(TRegisterAssociation& owner)
    : TBSDLObject_Impl(owner) {}
// The downcast holds because this adapter is only constructed from the TRegisterAssociation that
// embeds it.
TRegisterAssociation& TRegisterAssociation_Impl::Register() {
  return static_cast<TRegisterAssociation&>(FOwner);
}
std::string TRegisterAssociation_Impl::GetRegisterName() {
  return Register().RegisterName;
}
int32_t TRegisterAssociation_Impl::GetRegisterLength() {
  return Register().RegisterLength;
}
// Counts every entry, including any whose opcode pointer is null.
int32_t TRegisterAssociation_Impl::GetInstructionOpcodeCount() {
  return static_cast<int32_t>(Register().InstructionOpCodes.size());
}
// Same range rule as ImplAt; an in-range entry with a null opcode also gives null.
DispatchPtr TRegisterAssociation_Impl::GetInstructionOpcode(int32_t index) {
  const auto& list = Register().InstructionOpCodes;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return ImplOf(list[static_cast<size_t>(index)].second);
}

// Names only "RegisterAssociation", with the base table as parent.
const DispatchTable& TRegisterAssociation_Impl::Table() {
  using C = TRegisterAssociation_Impl;
  namespace id = dispid::bsdl;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::Register_GetRegisterName, C, GetRegisterName),
      MORVEL_DISP(id::Register_GetRegisterLength, C, GetRegisterLength),
      MORVEL_DISP(id::Register_GetInstructionOpcodeCount, C, GetInstructionOpcodeCount),
      MORVEL_DISP(id::Register_GetInstructionOpcode, C, GetInstructionOpcode));
  static const DispatchTable table(kEntries, {"RegisterAssociation"}, &TBSDLObject_Impl::Table());
  return table;
}

// ---- entity ----

TBSDLEntity::TBSDLEntity() = default;
TBSDLEntity::~TBSDLEntity() = default;

HRESULT TBSDLEntity::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                            DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                            UINT* puArgErr) {
  // The entity has a single adapter, so every call, the service query included, is answered by
  // Impl alone.
  return Impl.Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult, pExcepInfo,
                     puArgErr);
}

std::string TBSDLEntity_Impl::GetName() {
  return FOwner.Name;
}
int32_t TBSDLEntity_Impl::GetInstructionLength() {
  return FOwner.InstructionLength;
}
uint32_t TBSDLEntity_Impl::GetIdCode() {
  return FOwner.IdCode;
}
int32_t TBSDLEntity_Impl::GetBoundaryLength() {
  return FOwner.BoundaryLength;
}
// Each indexed getter returns the element's own adapter through ImplAt, in the order elements were
// added, with null out of range.
DispatchPtr TBSDLEntity_Impl::GetPin(int32_t index) {
  return ImplAt(FOwner.Pins, index);
}
DispatchPtr TBSDLEntity_Impl::GetPinMapping(int32_t index) {
  return ImplAt(FOwner.PinMappings, index);
}
DispatchPtr TBSDLEntity_Impl::GetBoundaryCell(int32_t index) {
  return ImplAt(FOwner.BoundaryCells, index);
}
DispatchPtr TBSDLEntity_Impl::GetInstructionOpcode(int32_t index) {
  return ImplAt(FOwner.InstructionOpCodes, index);
}
DispatchPtr TBSDLEntity_Impl::GetRegisterAssociation(int32_t index) {
  return ImplAt(FOwner.RegisterAssociations, index);
}
// Counts are the list sizes cast to int32_t.
int32_t TBSDLEntity_Impl::GetPinCount() {
  return static_cast<int32_t>(FOwner.Pins.size());
}
int32_t TBSDLEntity_Impl::GetPinMappingCount() {
  return static_cast<int32_t>(FOwner.PinMappings.size());
}
int32_t TBSDLEntity_Impl::GetBoundaryCellCount() {
  return static_cast<int32_t>(FOwner.BoundaryCells.size());
}
int32_t TBSDLEntity_Impl::GetInstructionOpcodeCount() {
  return static_cast<int32_t>(FOwner.InstructionOpCodes.size());
}
int32_t TBSDLEntity_Impl::GetRegisterAssociationCount() {
  return static_cast<int32_t>(FOwner.RegisterAssociations.size());
}
// Unlike the indexed getters, the TAP getters return the pin objects themselves, so the host
// reaches the base and pin adapters through TBSDLObject::Invoke. They give null when the entity
// has no such pin.
DispatchPtr TBSDLEntity_Impl::GetPin_TDI() {
  return ObjectOf(FOwner.TAP_TDI);
}
DispatchPtr TBSDLEntity_Impl::GetPin_TDO() {
  return ObjectOf(FOwner.TAP_TDO);
}
DispatchPtr TBSDLEntity_Impl::GetPin_TMS() {
  return ObjectOf(FOwner.TAP_TMS);
}
DispatchPtr TBSDLEntity_Impl::GetPin_TCK() {
  return ObjectOf(FOwner.TAP_TCK);
}
DispatchPtr TBSDLEntity_Impl::GetPin_TRST() {
  return ObjectOf(FOwner.TAP_TRST);
}
// Each instruction getter returns kNoInstruction for an instruction the entity was never given.
uint32_t TBSDLEntity_Impl::GetInstruction_BYPASS() {
  return FOwner.Instruction_BYPASS;
}
uint32_t TBSDLEntity_Impl::GetInstruction_EXTEST() {
  return FOwner.Instruction_EXTEST;
}
uint32_t TBSDLEntity_Impl::GetInstruction_SAMPLE() {
  return FOwner.Instruction_SAMPLE;
}
uint32_t TBSDLEntity_Impl::GetInstruction_IDCODE() {
  return FOwner.Instruction_IDCODE;
}
uint32_t TBSDLEntity_Impl::GetInstruction_USERCODE() {
  return FOwner.Instruction_USERCODE;
}
uint32_t TBSDLEntity_Impl::GetInstruction_CLAMP() {
  return FOwner.Instruction_CLAMP;
}
uint32_t TBSDLEntity_Impl::GetInstruction_HIGHZ() {
  return FOwner.Instruction_HIGHZ;
}
double TBSDLEntity_Impl::GetScanClockMaxSpeed() {
  return FOwner.ScanClockMaxSpeed;
}
int32_t TBSDLEntity_Impl::GetScanClockHaltMode() {
  return FOwner.ScanClockHaltMode;
}
std::string TBSDLEntity_Impl::GetConformanceStatement() {
  return FOwner.ConformanceStatement;
}
std::string TBSDLEntity_Impl::GetCompliancePattern() {
  return FOwner.CompliancePattern;
}
std::string TBSDLEntity_Impl::GetDesignWarning() {
  return FOwner.DesignWarning;
}
std::string TBSDLEntity_Impl::GetFilename() {
  return FOwner.Filename;
}

// No parent and only the "BSDLEntity" service; built once on first call like the element tables.
const DispatchTable& TBSDLEntity_Impl::Table() {
  using C = TBSDLEntity_Impl;
  namespace id = dispid::bsdl;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::Entity_GetName, C, GetName),
      MORVEL_DISP(id::Entity_GetInstructionLength, C, GetInstructionLength),
      MORVEL_DISP(id::Entity_GetIdCode, C, GetIdCode),
      MORVEL_DISP(id::Entity_GetBoundaryLength, C, GetBoundaryLength),
      MORVEL_DISP(id::Entity_GetPin, C, GetPin),
      MORVEL_DISP(id::Entity_GetPinMapping, C, GetPinMapping),
      MORVEL_DISP(id::Entity_GetBoundaryCell, C, GetBoundaryCell),
      MORVEL_DISP(id::Entity_GetInstructionOpcode, C, GetInstructionOpcode),
      MORVEL_DISP(id::Entity_GetRegisterAssociation, C, GetRegisterAssociation),
      MORVEL_DISP(id::Entity_GetPinCount, C, GetPinCount),
      MORVEL_DISP(id::Entity_GetPinMappingCount, C, GetPinMappingCount),
      MORVEL_DISP(id::Entity_GetBoundaryCellCount, C, GetBoundaryCellCount),
      MORVEL_DISP(id::Entity_GetInstructionOpcodeCount, C, GetInstructionOpcodeCount),
      MORVEL_DISP(id::Entity_GetRegisterAssociationCount, C, GetRegisterAssociationCount),
      MORVEL_DISP(id::Entity_GetPin_TDI, C, GetPin_TDI),
      MORVEL_DISP(id::Entity_GetPin_TDO, C, GetPin_TDO),
      MORVEL_DISP(id::Entity_GetPin_TMS, C, GetPin_TMS),
      MORVEL_DISP(id::Entity_GetPin_TCK, C, GetPin_TCK),
      MORVEL_DISP(id::Entity_GetPin_TRST, C, GetPin_TRST),
      MORVEL_DISP(id::Entity_GetInstruction_BYPASS, C, GetInstruction_BYPASS),
      MORVEL_DISP(id::Entity_GetInstruction_EXTEST, C, GetInstruction_EXTEST),
      MORVEL_DISP(id::Entity_GetInstruction_SAMPLE, C, GetInstruction_SAMPLE),
      MORVEL_DISP(id::Entity_GetInstruction_IDCODE, C, GetInstruction_IDCODE),
      MORVEL_DISP(id::Entity_GetInstruction_USERCODE, C, GetInstruction_USERCODE),
      MORVEL_DISP(id::Entity_GetInstruction_CLAMP, C, GetInstruction_CLAMP),
      MORVEL_DISP(id::Entity_GetInstruction_HIGHZ, C, GetInstruction_HIGHZ),
      MORVEL_DISP(id::Entity_GetScanClockMaxSpeed, C, GetScanClockMaxSpeed),
      MORVEL_DISP(id::Entity_GetScanClockHaltMode, C, GetScanClockHaltMode),
      MORVEL_DISP(id::Entity_GetConformanceStatement, C, GetConformanceStatement),
      MORVEL_DISP(id::Entity_GetCompliancePattern, C, GetCompliancePattern),
      MORVEL_DISP(id::Entity_GetDesignWarning, C, GetDesignWarning),
      MORVEL_DISP(id::Entity_GetFilename, C, GetFilename));
  static const DispatchTable table(kEntries, {"BSDLEntity"}, nullptr);
  return table;
}

}  // namespace morvel
