// The pins panel's rows and their links to the host's nets: which nets a pin may drive, and how
// a pin's value is painted onto a net's objects on a schematic or a PCB.
#include <cstdio>
#include <utility>

#include "plugin/gui/PinsPanel.h"
#include "sdk/BsdlTypes.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"

namespace morvel {

namespace {

namespace id = dispid;
namespace bs = dispid::bsdl;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

DispatchPtr GraphicalObjectOf(const DispatchPtr& AObject) {
  return AObject ? Call(AObject, id::netitem::GetGraphicalObject).AsObject() : nullptr;
}

// A net's items, or its wires: the objects a count and an index reach.
void Collect(const DispatchPtr& ANet, DISPID ACount, DISPID AItem, std::vector<DispatchPtr>& AOut) {
  if (!ANet) return;
  const int32_t count = Call(ANet, ACount).AsInt();
  for (int32_t i = 0; i < count; ++i)
    if (DispatchPtr object = Call(ANet, AItem, i).AsObject()) {
      bool seen = false;
      for (const DispatchPtr& o : AOut) seen = seen || o.Get() == object.Get();
      if (!seen) AOut.push_back(std::move(object));
    }
}

}  // namespace

std::string NumericPinNumber(const std::string& APinNumber) {
  if (APinNumber.size() < 2 || (APinNumber[0] != 'P' && APinNumber[0] != 'p')) return APinNumber;
  for (size_t i = 1; i < APinNumber.size(); ++i)
    if (APinNumber[i] < '0' || APinNumber[i] > '9') return APinNumber;
  return APinNumber.substr(1);
}

std::string OpCodeText(uint32_t AOpCode, int32_t AInstructionLength) {
  if (AOpCode == 0xFFFFFFFFu) return "Undefined";
  const int length =
      AInstructionLength < 0 ? 0 : (AInstructionLength > 32 ? 32 : AInstructionLength);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%0*X", (length + 3) / 4, AOpCode);
  std::string text = std::string(hex) + "H  ";
  // Most significant first, in fours counted from the least significant end.
  for (int bit = length - 1; bit >= 0; --bit) {
    text += ((AOpCode >> bit) & 1u) != 0 ? '1' : '0';
    if (bit > 0 && bit % 4 == 0) text += '-';
  }
  return text;
}

std::string BusLabelWithBit(const std::string& ALabel, int32_t ABit, bool ASet) {
  std::string_view digits = ALabel;
  if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.remove_prefix(2);
  uint64_t value = 0;
  for (const char c : digits) {
    const int d = HexDigit(c);
    // Text that is no number, or one too wide to hold, counts as 0.
    if (d < 0 || (value >> 60) != 0) {
      value = 0;
      break;
    }
    value = value * 16 + static_cast<uint64_t>(d);
  }
  if (ABit >= 0 && ABit < 64) {
    const uint64_t mask = uint64_t{1} << ABit;
    value = ASet ? value | mask : value & ~mask;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%04llX", static_cast<unsigned long long>(value));
  return text;
}

// ---- nets

std::vector<DispatchPtr> TNetLink::ItemDocuments() const {
  std::vector<DispatchPtr> items;
  Collect(TargetNet, id::net::GetItemCount, id::net::GetItem, items);
  // A bus bit is drawn as part of its bus: it is on the documents the bus is on.
  if (TargetNet)
    Collect(Call(TargetNet, id::net::GetParentBus).AsObject(), id::net::GetItemCount,
            id::net::GetItem, items);
  std::vector<DispatchPtr> documents;
  for (const DispatchPtr& item : items)
    if (DispatchPtr document = Call(item, id::netitem::GetDocument).AsObject()) {
      bool seen = false;
      for (const DispatchPtr& d : documents) seen = seen || d.Get() == document.Get();
      if (!seen) documents.push_back(std::move(document));
    }
  return documents;
}

bool TNetLink::ExistsOnDocument(const TDocumentLink& ADocumentLink) const {
  for (const DispatchPtr& document : ItemDocuments())
    if (document.Get() == ADocumentLink.Document.Get() ||
        SameText(Call(document, id::document::GetFileName).AsText(), ADocumentLink.Path))
      return true;
  return false;
}

std::vector<DispatchPtr> TNetLink::PaintedObjects() const {
  std::vector<DispatchPtr> objects;
  Collect(TargetNet, id::net::GetItemCount, id::net::GetItem, objects);
  Collect(TargetNet, id::net::GetWireCount, id::net::GetWire, objects);
  if (TargetNet)
    Collect(Call(TargetNet, id::net::GetParentBus).AsObject(), id::net::GetWireCount,
            id::net::GetWire, objects);
  return objects;
}

bool TNetLink::UpdateBusDisplayValue(const DispatchPtr& ADMObject) {
  if (NetLinkKind != eNetLink_Bus || BitIndex < 0) return false;
  const DispatchPtr graphical = GraphicalObjectOf(ADMObject);
  if (!graphical) return false;
  const std::string label = Call(graphical, id::graphical::GetLiveHighlightText).AsText();
  Call(graphical, id::graphical::SetLiveHighlightText,
       BusLabelWithBit(label, BitIndex, ScanPinLink.CurrentValue() != 0));
  return true;
}

void TNetLink::PerformUpdate(const TDocumentLink& ADocumentLink) {
  if (!TargetNet || !ExistsOnDocument(ADocumentLink)) return;
  const int32_t value = ScanPinLink.CurrentValue();
  if (SameText(ADocumentLink.Kind, "SCH")) {
    for (const DispatchPtr& object : PaintedObjects()) {
      if (UpdateBusDisplayValue(object)) continue;
      if (const DispatchPtr graphical = GraphicalObjectOf(object))
        Call(graphical, id::graphical::SetLiveHighlightText, std::to_string(value));
    }
  } else if (SameText(ADocumentLink.Kind, "PCB")) {
    // A toggling pin shows as low: only a steady 1 lights the net.
    if (const DispatchPtr pcb = Call(TargetNet, id::net::GetPCBNet).AsObject())
      Call(pcb, id::net::SetLiveHighlightState, value == 1 ? 2 : 1);
  }
}

void TNetLink::ResetLiveHighlightValue() {
  if (!TargetNet) return;
  if (const DispatchPtr pcb = Call(TargetNet, id::net::GetPCBNet).AsObject()) {
    Call(pcb, id::net::SetLiveHighlightState, 0);
    return;
  }
  // The net's own items only: a bus bit has none, and its bus's label still carries the
  // values of the other bits, which are not painted again until they change.
  std::vector<DispatchPtr> items;
  Collect(TargetNet, id::net::GetItemCount, id::net::GetItem, items);
  for (const DispatchPtr& object : items)
    if (const DispatchPtr graphical = GraphicalObjectOf(object))
      Call(graphical, id::graphical::SetLiveHighlightText, "");
}

// ---- rows

TScanPinLink::TScanPinLink(IDispatch* AScanPin, IDispatch* ADevicePin, bool AUseFullNameOnly)
    : FScanPin(AScanPin), FDevicePin(ADevicePin), FUseFullPinNumberOnly(AUseFullNameOnly) {
  if (FScanPin == nullptr) return;
  PinName = Call(FScanPin, bs::ScanPin_GetPinName).AsText();
  FPinNumber = Call(FScanPin, bs::ScanPin_GetPinNumber).AsText();
  Kind = Call(FScanPin, bs::ScanPin_GetKind).AsInt();
  Direction = Call(FScanPin, bs::ScanPin_GetDirection).AsInt();
}

std::string TScanPinLink::PinNumber_Numeric() const {
  return FUseFullPinNumberOnly ? FPinNumber : NumericPinNumber(FPinNumber);
}

bool TScanPinLink::IsPowerOrGround() const {
  return Kind == eScanPinKind_Power || Kind == eScanPinKind_Ground;
}

bool TScanPinLink::ValidToLinkToNet(const DispatchPtr& ANet) const {
  if (IsPowerOrGround() || !ANet) return false;
  const DispatchPtr document = Call(ANet, id::net::GetDocument).AsObject();
  const std::string kind = document ? Call(document, id::document::GetKind).AsText() : "";
  if (SameText(kind, "PCB")) return Call(ANet, id::net::GetConnectionCount).AsInt() > 1;
  if (!SameText(kind, "SCH")) return false;
  // A net of supply pins only is no signal of the device.
  const int32_t pins = Call(ANet, id::net::GetPinCount).AsInt();
  for (int32_t i = 0; i < pins; ++i) {
    const DispatchPtr pin = Call(ANet, id::net::GetPin, i).AsObject();
    if (!pin) continue;
    const std::string name = Call(pin, id::netitem::GetName).AsText();
    if (!SameText(name, "GND") && !SameText(name, "VCC") &&
        !Call(pin, id::componentpin::IsPowerPin).AsBool())
      return true;
  }
  return false;
}

TNetLink* TScanPinLink::AddNetLink(DispatchPtr ANet, int32_t ABitIndex, TNetLinkKind ANetLinkKind) {
  NetLinks.push_back(std::make_unique<TNetLink>(*this, std::move(ANet), ABitIndex, ANetLinkKind));
  return NetLinks.back().get();
}

void TScanPinLink::ResetAllObjectsLiveHighlightValue() {
  for (const auto& link : NetLinks) {
    try {
      link->ResetLiveHighlightValue();
    } catch (const OleError&) {
      // The net's document has gone: nothing of it shows any more.
    }
  }
}

void TScanPinLink::SetUpdateEnabled(bool AValue) {
  FUpdateEnabled = AValue;
  if (!AValue) ResetAllObjectsLiveHighlightValue();
}

int32_t TScanPinLink::ReadCurrentValue() {
  FCurrentValue = FScanPin != nullptr ? Call(FScanPin, bs::ScanPin_GetCurrentValue).AsInt() : 0;
  return FCurrentValue;
}

}  // namespace morvel
