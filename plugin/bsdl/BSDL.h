// The boundary-scan (BSDL) object model: an entity with its scan pins, boundary cells, pin
// mappings, instruction opcodes and register associations, each exposed to the host through
// adapter objects; and the class-level lookups that locate a BSDL file on disk.
//
// Elements belong to their entity and do not count references. An element's Invoke offers
// the call to its adapters in order (the shared base adapter first, then its own) until one
// takes it; scan pins and boundary cells also take identifier 509024 as a write of their live
// value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "sdk/BsdlTypes.h"
#include "sdk/ComPtr.h"
#include "sdk/Dispatch.h"
#include "sdk/Objects.h"

namespace morvel {

// Appends blanks up to the width; never cuts.
std::string Pad(std::string text, size_t width);

// Declared ahead because the adapters below hold references to element and entity classes defined
// after them.
class TBSDLEntity;
class TBSDLObject;
class TScanPin;
class TBoundaryCell;
class TPinMapping;
class TInstructionOpCode;
class TRegisterAssociation;

// The adapter every element carries first: descriptions and the owning entity.
class TBSDLObject_Impl : public TAbstractSupportService {
 public:
  // Holds its owner by reference; the adapter is a member of that owner, so the two share one
  // lifetime.
  explicit TBSDLObject_Impl(TBSDLObject& owner) : FOwner(owner) {}
  // Both counts return 0 and nothing is freed; lifetime is left to the entity's stores.
  ULONG AddRef() override { return 0; }
  ULONG Release() override { return 0; }

  std::string GetDescription();
  std::string GetShortDescription();
  DispatchPtr GetEntity();

  // One table per adapter class, shared by all its instances; GetDispatchTable returns it to
  // callers holding only the base service pointer.
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 protected:
  TBSDLObject& FOwner;
};

// Embedded in a TScanPin, which is the only owner it accepts.
class TScanPin_Impl : public TBSDLObject_Impl {
 public:
  explicit TScanPin_Impl(TScanPin& owner);
  int32_t GetDirection();
  std::string GetPinName();
  std::string GetPinNumber();
  int32_t GetKind();
  DispatchPtr GetPinMapping();
  int32_t GetBoundaryCellCount();
  DispatchPtr GetBoundaryCell(int32_t index);
  int32_t GetCurrentValue();
  void SetCurrentValue(int32_t value);

  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  TScanPin& Pin();
};

// Embedded in a TBoundaryCell; the cell links come back as adapters.
class TBoundaryCell_Impl : public TBSDLObject_Impl {
 public:
  explicit TBoundaryCell_Impl(TBoundaryCell& owner);
  int32_t GetCellNumber();
  int32_t GetCellKind();
  std::string GetPortId();
  int32_t GetCellFunction();
  int32_t GetSafeBit();
  int32_t GetControlCellNumber();
  int32_t GetDisableValue();
  int32_t GetDisableResult();
  DispatchPtr GetPin();
  DispatchPtr GetControlCell();
  DispatchPtr GetTargetCell();
  int32_t GetCurrentValue();
  void SetCurrentValue(int32_t value);

  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  TBoundaryCell& Cell();
};

// Embedded in a TPinMapping; it adds no description of its own.
class TPinMapping_Impl : public TBSDLObject_Impl {
 public:
  explicit TPinMapping_Impl(TPinMapping& owner);
  std::string GetPinName();
  std::string GetPinNumber();
  DispatchPtr GetScanPin();

  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  TPinMapping& Mapping();
};

// Embedded in a TInstructionOpCode; it reaches only the name and the pattern.
class TInstructionOpCode_Impl : public TBSDLObject_Impl {
 public:
  explicit TInstructionOpCode_Impl(TInstructionOpCode& owner);
  std::string GetInstructionName();
  std::string GetOpCodePattern();

  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  TInstructionOpCode& OpCode();
};

// Embedded in a TRegisterAssociation; indexed access follows the association's insertion order.
class TRegisterAssociation_Impl : public TBSDLObject_Impl {
 public:
  explicit TRegisterAssociation_Impl(TRegisterAssociation& owner);
  std::string GetRegisterName();
  int32_t GetRegisterLength();
  int32_t GetInstructionOpcodeCount();
  DispatchPtr GetInstructionOpcode(int32_t index);

  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  TRegisterAssociation& Register();
};

// Base of the five element classes.
class TBSDLObject : public TDispatchObjectNoRef {
 public:
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  // Both default to empty text; each element kind except the pin mapping overrides them.
  virtual std::string GetDescription() { return {}; }
  virtual std::string GetShortDescription() { return {}; }
  // Each kind overrides this value except the pin mapping, which keeps it.
  virtual int32_t GetImageIndex() { return 4; }

  // Null until SetEntity, which TBSDLEntity::Make calls on every element it creates.
  TBSDLEntity* Entity() const { return FEntity; }
  void SetEntity(TBSDLEntity* entity) { FEntity = entity; }
  // The element's own adapter, the last of its implementors.
  IDispatch* OwnImpl() const { return FImplementators[1]; }
  DispatchPtr OwnImplPtr() const { return DispatchPtr(OwnImpl()); }
  bool Supports(std::string_view service) const;

 protected:
  // Only the address of the derived class's adapter is taken here, since that adapter is
  // constructed after this base. Nothing may dispatch through the list before the derived
  // constructor finishes.
  TBSDLObject(TBSDLObject_Impl& own) : FImplementators{&FBaseImpl, &own} {}

 private:
  // Each element carries its own base adapter, bound to itself.
  TBSDLObject_Impl FBaseImpl{*this};
  // Always two entries: the base adapter at 0 and the own adapter at 1. Invoke and Supports walk
  // them in that order.
  std::array<TAbstractSupportService*, 2> FImplementators;
  // Not owned; the entity owns its elements, not the other way round.
  TBSDLEntity* FEntity = nullptr;
};

class TScanPin : public TBSDLObject {
 public:
  // Passes FImpl up to the base, which only stores its address.
  TScanPin() : TBSDLObject(FImpl) {}
  std::string GetDescription() override;
  std::string GetShortDescription() override;
  int32_t GetImageIndex() override { return 19; }

  void SetDirection(TPinElectrical value) { Direction = value; }
  void SetPinName(std::string value) { PinName = std::move(value); }
  void SetPinNumber(std::string value) { PinNumber = std::move(value); }
  void SetKind(TScanPinKind value) { Kind = value; }
  void SetPinMapping(TPinMapping* value) { PinMapping = value; }
  void AddBoundaryCell(TBoundaryCell* cell);
  // Counts every added cell, fixed slots and overflow alike.
  int32_t BoundaryCellCount() const { return FCellCount; }
  TBoundaryCell* BoundaryCell(int32_t index) const;

  TPinElectrical Direction = eElectricPassive;
  std::string PinName;
  std::string PinNumber;
  TScanPinKind Kind = eScanPinKind_Normal;
  TPinMapping* PinMapping = nullptr;
  // The live value the host reads and writes through the pin adapter; no range is enforced.
  int32_t CurrentValue = 0;
  DispatchPtr LinkedPort;  // the host net item this pin is linked to
  // Stays -1 until set; neither this field nor LinkedPort has an entry in the pin adapter's table.
  int32_t LinkedPortBitIndex = -1;

 private:
  // The cells that name this pin; a pin has at most two, more spill over.
  std::array<TBoundaryCell*, 2> FCells{};
  // Cells from the third on, in order of addition.
  std::vector<TBoundaryCell*> FMoreCells;
  int32_t FCellCount = 0;
  TScanPin_Impl FImpl{*this};
};

class TBoundaryCell : public TBSDLObject {
 public:
  TBoundaryCell() : TBSDLObject(FImpl) {}
  std::string GetDescription() override;
  // Same text as the full description, padding included.
  std::string GetShortDescription() override { return GetDescription(); }
  int32_t GetImageIndex() override { return 41; }

  void SetCellNumber(int32_t value) { CellNumber = value; }
  void SetCellKind(TCellKind value) { CellKind = value; }
  void SetPortId(std::string value) { PortId = std::move(value); }
  void SetCellFunction(TCellFunction value) { CellFunction = value; }
  void SetSafeBit(TBitValue value) { SafeBit = value; }
  void SetControlCellNumber(int32_t value) { ControlCellNumber = value; }
  void SetDisableValue(TBitValue value) { DisableValue = value; }
  void SetDisableResult(TDisableResult value) { DisableResult = value; }
  void SetPin(TScanPin* value) { Pin = value; }
  void SetControlCell(TBoundaryCell* value) { ControlCell = value; }
  void SetTargetCell(TBoundaryCell* value) { TargetCell = value; }

  // Stays -1 until set, and then prints as "-1" padded to 4 in the description.
  int32_t CellNumber = -1;
  TCellKind CellKind = eCellKind_Undefined;
  std::string PortId = "*";
  TBitValue SafeBit = eBit_X;
  // -1 marks a cell without a control cell; GetDescription tests for zero or more.
  int32_t ControlCellNumber = -1;
  TBitValue DisableValue = eBit_0;
  TDisableResult DisableResult = eDisableResult_Undefined;
  TScanPin* Pin = nullptr;
  TBoundaryCell* ControlCell = nullptr;  // the cell that enables this output
  TBoundaryCell* TargetCell = nullptr;   // the output this control cell enables
  TCellFunction CellFunction = eCellFunction_Undefined;
  // Read and written by the host through the cell adapter, unchecked.
  int32_t CurrentValue = 0;

 private:
  TBoundaryCell_Impl FImpl{*this};
};

class TPinMapping : public TBSDLObject {
 public:
  // No description overrides, so both descriptions are empty and the base image index applies.
  TPinMapping() : TBSDLObject(FImpl) {}
  void SetPinName(std::string value) { PinName = std::move(value); }
  void SetPinNumber(std::string value) { PinNumber = std::move(value); }
  void SetScanPin(TScanPin* value) { ScanPin = value; }

  std::string PinName;
  std::string PinNumber;
  TScanPin* ScanPin = nullptr;

 private:
  TPinMapping_Impl FImpl{*this};
};

class TInstructionOpCode : public TBSDLObject {
 public:
  TInstructionOpCode() : TBSDLObject(FImpl) {}
  // Name "IDCODE" with pattern "0010" gives "IDCODE(0010)"; with both empty it gives "()".
  std::string GetDescription() override { return InstructionName + "(" + OpCodePattern + ")"; }
  std::string GetShortDescription() override { return GetDescription(); }
  int32_t GetImageIndex() override { return 72; }

  void SetInstructionName(std::string value) { InstructionName = std::move(value); }
  void SetOpCodePattern(std::string value) { OpCodePattern = std::move(value); }

  std::string InstructionName;
  std::string OpCodePattern;  // the opcode as digits 0 and 1, such as "0000000101"
  // 0 until set, and not reachable through the adapter's table.
  uint32_t InstructionCode = 0;

 private:
  TInstructionOpCode_Impl FImpl{*this};
};

class TRegisterAssociation : public TBSDLObject {
 public:
  TRegisterAssociation() : TBSDLObject(FImpl) {}
  std::string GetDescription() override;
  std::string GetShortDescription() override { return GetDescription(); }
  int32_t GetImageIndex() override { return 99; }

  void SetRegisterName(std::string value) { RegisterName = std::move(value); }
  void SetRegisterLength(int32_t value) { RegisterLength = value; }
  // Appends the opcode under its instruction name; the opcode stays the entity's.
  void AddOpCode(TInstructionOpCode* opcode) {
    // The opcode must not be null, since its name is read here. The name is copied at this moment,
    // so renaming the opcode afterwards leaves the stored key unchanged.
    InstructionOpCodes.emplace_back(opcode->InstructionName, opcode);
  }

  std::string RegisterName;
  // 0 or less leaves the bracketed length out of the description.
  int32_t RegisterLength = 0;
  // Kept in insertion order with repeated names allowed; the opcode pointers are not owned.
  std::vector<std::pair<std::string, TInstructionOpCode*>> InstructionOpCodes;

 private:
  TRegisterAssociation_Impl FImpl{*this};
};

class TBSDLEntity_Impl : public TAbstractSupportService {
 public:
  explicit TBSDLEntity_Impl(TBSDLEntity& owner) : FOwner(owner) {}
  // Both counts return 0; the entity's lifetime is managed by whoever holds it, not by the host's
  // references.
  ULONG AddRef() override { return 0; }
  ULONG Release() override { return 0; }

  std::string GetName();
  int32_t GetInstructionLength();
  uint32_t GetIdCode();
  int32_t GetBoundaryLength();
  DispatchPtr GetPin(int32_t index);
  DispatchPtr GetPinMapping(int32_t index);
  DispatchPtr GetBoundaryCell(int32_t index);
  DispatchPtr GetInstructionOpcode(int32_t index);
  DispatchPtr GetRegisterAssociation(int32_t index);
  int32_t GetPinCount();
  int32_t GetPinMappingCount();
  int32_t GetBoundaryCellCount();
  int32_t GetInstructionOpcodeCount();
  int32_t GetRegisterAssociationCount();
  DispatchPtr GetPin_TDI();
  DispatchPtr GetPin_TDO();
  DispatchPtr GetPin_TMS();
  DispatchPtr GetPin_TCK();
  DispatchPtr GetPin_TRST();
  uint32_t GetInstruction_BYPASS();
  uint32_t GetInstruction_EXTEST();
  uint32_t GetInstruction_SAMPLE();
  uint32_t GetInstruction_IDCODE();
  uint32_t GetInstruction_USERCODE();
  uint32_t GetInstruction_CLAMP();
  uint32_t GetInstruction_HIGHZ();
  double GetScanClockMaxSpeed();
  int32_t GetScanClockHaltMode();
  std::string GetConformanceStatement();
  std::string GetCompliancePattern();
  std::string GetDesignWarning();
  std::string GetFilename();

  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  TBSDLEntity& FOwner;
};

// The largest uint32_t value marks an instruction not yet given; every instruction field starts at
// it.
inline constexpr uint32_t kNoInstruction = 4294967295u;

class TBSDLEntity : public TDispatchObjectNoRef {
 public:
  TBSDLEntity();
  ~TBSDLEntity() override;
  // Copies are forbidden because every element points back to this entity and Impl refers to it. A
  // copy would leave those pointing at the original.
  TBSDLEntity(const TBSDLEntity&) = delete;
  TBSDLEntity& operator=(const TBSDLEntity&) = delete;

  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  // Makes an element the entity owns, whether or not it goes into one of the lists.
  template <class T>
  T* Make() {
    // std::get by type picks the one store for this element kind.
    TStore<T>& store = std::get<TStore<T>>(FStores);
    // When the current block is full, a new block is reserved of at least 16, or of the last
    // block's size if that was larger. For example, the first Make gets a block of 16, and the
    // seventeenth gets a second block of 16.
    if (store.Used == store.Size) Reserve<T>(store.Size < 16 ? 16 : store.Size);
    // Elements sit in heap arrays that never move, so the returned pointer stays valid until the
    // entity is destroyed.
    T* object = &store.Chunks.back()[store.Used++];
    object->SetEntity(this);
    return object;
  }
  // Room for that many more elements of a kind in one block, so a build allocates once per
  // kind rather than once per element.
  template <class T>
  void Reserve(size_t count) {
    TStore<T>& store = std::get<TStore<T>>(FStores);
    // Does nothing for a count of zero, or when the current block still has that much room.
    if (count == 0 || store.Size - store.Used >= count) return;
    // The new block's elements are all default-constructed here. Slots left unused in the previous
    // block stay allocated but are never handed out; with 16 slots, 10 used and a request for 8,
    // the remaining 6 are skipped.
    store.Chunks.push_back(std::make_unique<T[]>(count));
    store.Used = 0;
    // From here on, Make draws from this block only.
    store.Size = count;
  }

  // Each list stores the pointer without taking ownership and without checking for repeats; the
  // pointer should come from Make so the entity holds the storage.
  void AddPin(TScanPin* pin) { Pins.push_back(pin); }
  void AddBoundaryCell(TBoundaryCell* cell) { BoundaryCells.push_back(cell); }
  void AddInstructionOpCode(TInstructionOpCode* opcode) { InstructionOpCodes.push_back(opcode); }
  void AddRegisterAssociation(TRegisterAssociation* reg) { RegisterAssociations.push_back(reg); }
  void AddPinMapping(TPinMapping* mapping) { PinMappings.push_back(mapping); }

  // The relative BSDL file name joined to the library's "BSDL" folder of the vendor and
  // family; any other name unchanged.
  static std::string DetermineFullPath(const std::string& BSDLFileName,
                                       const std::string& DeviceVendorName,
                                       const std::string& DeviceFamilyName,
                                       const std::string& LibraryFolder);
  // The file itself, else its copy in the temporary folder, else the file extracted there
  // from the ".Zip" archive beside it; empty when nothing is found.
  static std::string FindFullBSDLPath(const std::string& SourcePath);

  // Public so that an element's GetEntity can hand out its address.
  TBSDLEntity_Impl Impl{*this};
  std::string Name;
  int32_t InstructionLength = 0;
  uint32_t IdCode = 0;
  // Pointers into FStores, in the order they were added, as are the other element lists below.
  std::vector<TPinMapping*> PinMappings;
  std::string Instruction_Capture;
  std::string Register_IDCode;
  std::string Register_UserCode;
  std::string RegisterAccessDescriptor;
  std::string DesignWarning;
  std::vector<std::string> Instruction_Private;
  uint32_t Instruction_BYPASS = kNoInstruction;
  uint32_t Instruction_EXTEST = kNoInstruction;
  uint32_t Instruction_IDCODE = kNoInstruction;
  uint32_t Instruction_USERCODE = kNoInstruction;
  uint32_t Instruction_CLAMP = kNoInstruction;
  uint32_t Instruction_HIGHZ = kNoInstruction;
  std::vector<TScanPin*> Pins;
  std::vector<TInstructionOpCode*> InstructionOpCodes;
  std::vector<TRegisterAssociation*> RegisterAssociations;
  std::vector<TBoundaryCell*> BoundaryCells;
  // Set on its own; nothing shown here derives it from BoundaryCells.
  int32_t BoundaryLength = 0;
  double ScanClockMaxSpeed = 0;  // hertz
  TScanClockHaltMode ScanClockHaltMode = eScanClockHaltMode_None;
  std::string ConformanceStatement;
  std::string CompliancePattern;
  std::string Filename;
  // The TAP pins stay null until set, and the adapter then returns null for them.
  TScanPin* TAP_TDI = nullptr;
  TScanPin* TAP_TDO = nullptr;
  TScanPin* TAP_TMS = nullptr;
  TScanPin* TAP_TCK = nullptr;
  TScanPin* TAP_TRST = nullptr;
  uint32_t Instruction_SAMPLE = kNoInstruction;

 private:
  template <class T>
  struct TStore {
    // Each chunk is one block from Reserve; Used counts the slots taken in the last chunk and Size
    // is that chunk's length.
    std::vector<std::unique_ptr<T[]>> Chunks;
    size_t Used = 0;
    size_t Size = 0;
  };
  // One store per element kind. Destroying the entity destroys every element, so all element
  // pointers, in the lists and between elements, are valid only while it lives.
  std::tuple<TStore<TScanPin>, TStore<TBoundaryCell>, TStore<TPinMapping>,
             TStore<TInstructionOpCode>, TStore<TRegisterAssociation>>
      FStores;
};

}  // namespace morvel
