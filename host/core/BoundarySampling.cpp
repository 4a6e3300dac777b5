// Reading an entity's boundary register once, and writing sampled values into it.
#include "core/BoundarySampling.h"

#include "sdk/BsdlTypes.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"

namespace morvel::host {

namespace b = dispid::bsdl;

namespace {

// Cells that read their ball, best first: what the pin's value is taken from.
int Rank(int32_t function) {
  switch (function) {
    case eCellFunction_Input:
    case eCellFunction_Clock:
    case eCellFunction_BiDir:
    case eCellFunction_ObserveOnly: return 2;
    case eCellFunction_Output2:
    case eCellFunction_Output3: return 1;
    default: return 0;
  }
}

}  // namespace

TBoundaryMap::TBoundaryMap(IDispatch* entity) : FEntity(entity) {
  const int32_t length = Call(entity, b::Entity_GetBoundaryLength).AsInt();
  const uint32_t sample = Call(entity, b::Entity_GetInstruction_SAMPLE).AsUInt();
  if (length <= 0)
    throw OleError(E_FAIL, "The boundary-scan description " +
                               Call(entity, b::Entity_GetName).AsText() +
                               " describes no boundary register");
  if (sample == 0xFFFFFFFFu)
    throw OleError(E_FAIL, "The boundary-scan description " +
                               Call(entity, b::Entity_GetName).AsText() +
                               " names no SAMPLE instruction");
  FLength = static_cast<unsigned>(length);
  FSample = sample;
  FCells.assign(FLength, nullptr);
  const int32_t cells = Call(entity, b::Entity_GetBoundaryCellCount).AsInt();
  for (int32_t i = 0; i < cells; ++i) {
    // The entity owns its elements and they count no references: the raw pointer stays valid.
    IDispatch* cell = Call(entity, b::Entity_GetBoundaryCell, i).AsObject().Get();
    const int32_t number = Call(cell, b::Cell_GetCellNumber).AsInt();
    if (number >= 0 && static_cast<unsigned>(number) < FLength) FCells[number] = cell;
  }
  const int32_t pins = Call(entity, b::Entity_GetPinCount).AsInt();
  FPins.reserve(static_cast<size_t>(pins));
  for (int32_t i = 0; i < pins; ++i) {
    Pin pin;
    pin.Object = Call(entity, b::Entity_GetPin, i).AsObject().Get();
    pin.Name = Call(pin.Object, b::ScanPin_GetPinName).AsText();
    pin.Number = Call(pin.Object, b::ScanPin_GetPinNumber).AsText();
    int best = 0;
    const int32_t count = Call(pin.Object, b::ScanPin_GetBoundaryCellCount).AsInt();
    for (int32_t k = 0; k < count; ++k) {
      const DispatchPtr cell = Call(pin.Object, b::ScanPin_GetBoundaryCell, k).AsObject();
      const int rank = Rank(Call(cell, b::Cell_GetCellFunction).AsInt());
      const int32_t number = Call(cell, b::Cell_GetCellNumber).AsInt();
      if (rank > best && number >= 0 && static_cast<unsigned>(number) < FLength) {
        best = rank;
        pin.Cell = number;
      }
    }
    FPins.push_back(std::move(pin));
  }
}

namespace {

// The write of one value, without the argument vector and result of a general call: the
// live scan makes some five thousand of them every 100 ms.
void WriteValue(IDispatch* target, int32_t value) {
  VARIANT arg{};
  arg.vt = VT_I4;
  arg.lVal = value;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  const HRESULT hr = target->Invoke(b::SetCurrentValue, IID_NULL, LOCALE_USER_DEFAULT,
                                    DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  if (FAILED(hr))
    throw OleError(hr, "A boundary-scan element refused its sampled value: " + DescribeResult(hr));
}

}  // namespace

void TBoundaryMap::Write(const std::vector<uint8_t>& cells) const {
  for (size_t i = 0; i < FCells.size() && i < cells.size(); ++i)
    if (FCells[i] != nullptr) WriteValue(FCells[i], cells[i]);
  for (const Pin& pin : FPins)
    WriteValue(pin.Object,
               pin.Cell >= 0 && static_cast<size_t>(pin.Cell) < cells.size() ? cells[pin.Cell] : 0);
}

}  // namespace morvel::host
