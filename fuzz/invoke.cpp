// Invoke as any caller may use it: random dispatch identifiers (those of the object's tables
// and others), argument counts (mostly the method's own) and variants of every type, on a
// driver, its pins and IO standards and its boundary-scan objects. Every call answers a result
// code; a failed call leaves no result. Objects passed as arguments include a host object that
// answers every call (and the pin-level channel interface) from the input, so the driver's host
// calls see any answer too.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "FuzzSupport.h"
#include "plugin/bsdl/BSDL.h"
#include "plugin/core/MorvelDriver.h"
#include "plugin/driver/Device_Stratix5_Driver.h"
#include "plugin/pins/DevicePins.h"
#include "sdk/Clock.h"
#include "sdk/Dispatch.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostDispIds.h"
#include "sdk/JTagChannel.h"
#include "sdk/Objects.h"

// The plug-in's entry points, compiled into this program.
extern "C" HRESULT GetMorvelDriverCount(int32_t* Count);
extern "C" HRESULT GetMorvelDriver_Plugin(int32_t AKind, IDispatch** Driver);

namespace {

using namespace morvel;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The input of the call being made; host objects answer from it.
FuzzedDataProvider* gIn = nullptr;

constexpr size_t kMaxCalls = 48;
constexpr size_t kMaxTargets = 64;
constexpr UINT kMaxArgs = 12;

// A host object (and JTAG channel) whose every answer comes from the input. It lives as long
// as the program, so it counts no references.
class TAnsweringHost final : public IDispatch, public IJTagChannelPins {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IJTagChannelPins && Take(4) != 0)
      *out = static_cast<IJTagChannelPins*>(this);
    return *out != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO* excep,
                 UINT*) override {
    switch (Take(15)) {
      case 0: return E_NOTIMPL;  // an exhausted input answers this, which ends any loop
      case 1:
        if (excep != nullptr) FillExcepInfo(excep, E_FAIL, gIn->ConsumeRandomLengthString(32));
        return DISP_E_EXCEPTION;
      case 2:
      case 3:
        if (result != nullptr) AnyAnswer(*result);
        return S_OK;
      default:
        if (result != nullptr) HostAnswer(id, *result);
        return S_OK;
    }
  }

  HRESULT SetTCK(int32_t) override { return Pin(); }
  HRESULT SetTRST(int32_t) override { return Pin(); }
  HRESULT SetTDI(int32_t) override { return Pin(); }
  HRESULT SetTMS(int32_t) override { return Pin(); }
  HRESULT GetTCK(uint8_t* level) override { return Level(level); }
  HRESULT GetTDO(uint8_t* level) override { return Level(level); }
  HRESULT GetTDI(uint8_t* level) override { return Level(level); }
  HRESULT GetTMS(uint8_t* level) override { return Level(level); }
  HRESULT WritePins() override { return Pin(); }
  HRESULT ReadPins() override { return Pin(); }

  IDispatch* AsDispatch() { return this; }

 private:
  // An answer of any type.
  void AnyAnswer(VARIANT& result) {
    VariantInit(&result);
    switch (Take(7)) {
      case 0: break;
      case 1: dispatch_detail::StoreInt32(&result, gIn->ConsumeIntegral<int32_t>()); break;
      case 2: dispatch_detail::StoreBool(&result, gIn->ConsumeBool()); break;
      case 3: dispatch_detail::StoreText(&result, gIn->ConsumeRandomLengthString(64)); break;
      case 4: dispatch_detail::StoreObject(&result, DispatchPtr(this)); break;
      case 5: dispatch_detail::StoreInt64(&result, gIn->ConsumeIntegral<int64_t>()); break;
      case 6:
        dispatch_detail::StoreReal(&result, gIn->ConsumeFloatingPoint<double>(), VT_R8);
        break;
      default: dispatch_detail::StoreObject(&result, nullptr); break;
    }
  }

  // The answer a host device or channel gives, of the type the call expects and with a value
  // from the input, so that a driver's sequences get past their first host call.
  void HostAnswer(DISPID id, VARIANT& result) {
    VariantInit(&result);
    switch (id) {
      case dispid::device::GetJTagChannel:
        dispatch_detail::StoreObject(&result, DispatchPtr(this));
        break;
      case dispid::device::GetJTagDeviceIndex:
      case dispid::jtag::GetDeviceCount:
        dispatch_detail::StoreInt32(&result, gIn->ConsumeIntegralInRange(-1, 8));
        break;
      case dispid::device::ReadRegister:
        dispatch_detail::StoreInt32(&result, gIn->ConsumeIntegral<int32_t>());
        break;
      case dispid::device::GetDeviceName:
      case dispid::jtag::ShiftDataText:
        dispatch_detail::StoreText(&result, gIn->ConsumeRandomLengthString(64));
        break;
      default: break;  // the channel's operations answer nothing
    }
  }

  static unsigned Take(unsigned last) { return gIn->ConsumeIntegralInRange<unsigned>(0, last); }
  // Mostly success, so that a sequence gets somewhere; an exhausted input fails.
  static HRESULT Pin() { return gIn->remaining_bytes() == 0 || Take(15) == 0 ? E_FAIL : S_OK; }
  static HRESULT Level(uint8_t* level) {
    if (level == nullptr) return E_POINTER;
    *level = Take(7) == 0 ? gIn->ConsumeIntegral<uint8_t>() : static_cast<uint8_t>(Take(1));
    return Pin();
  }
};

TAnsweringHost gHost;

// A file that text arguments name now and then, so that programming gets past its file.
std::string gProgrammingFile;

// Programming waits pass at once: time moves only while someone waits.
class TInstantClock final : public TClock {
 public:
  uint64_t TickCount() override { return FNow; }
  void Yield() override { FNow += 1000; }

 private:
  uint64_t FNow = 0;
};

// What calls an object's class takes: the identifiers its tables hold (found by asking the
// tables about every identifier of the ranges the SDK's identifiers come from) and the argument
// count of each, learnt at start-up from a driver of its own.
struct TClassCalls {
  std::vector<DISPID> Ids;
  std::map<DISPID, UINT> Arity;
};
std::map<std::type_index, TClassCalls>& Classes() {
  static std::map<std::type_index, TClassCalls> classes;
  return classes;
}

std::vector<DISPID> TableIds(IDispatch* object) {
  std::vector<const DispatchTable*> tables;
  if (auto* service = dynamic_cast<TAbstractSupportService*>(object))
    tables.push_back(&service->GetDispatchTable());
  if (auto* element = dynamic_cast<TBSDLObject*>(object)) {
    tables.push_back(&TBSDLObject_Impl::Table());
    if (auto* own = dynamic_cast<TAbstractSupportService*>(element->OwnImpl()))
      tables.push_back(&own->GetDispatchTable());
  }
  if (auto* entity = dynamic_cast<TBSDLEntity*>(object))
    tables.push_back(&entity->Impl.GetDispatchTable());
  constexpr std::pair<DISPID, DISPID> kRanges[] = {{0, 4096}, {500000, 520000}, {700000, 710000}};
  std::vector<DISPID> ids;
  for (const auto& [first, last] : kRanges)
    for (DISPID id = first; id < last; ++id)
      for (const DispatchTable* table : tables)
        if (table->Find(id) != nullptr) {
          ids.push_back(id);
          break;
        }
  return ids;
}

// Empty arguments convert to every parameter type, so the count a call stops refusing is the
// method's own.
UINT ProbeArity(IDispatch* object, DISPID id) {
  for (UINT count = 0; count <= 6; ++count) {
    std::vector<VARIANT> args(count);
    for (VARIANT& v : args) VariantInit(&v);
    DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, count, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                      &result, nullptr, nullptr);
    VariantClear(&result);
    if (hr != DISP_E_BADPARAMCOUNT) return count;
  }
  return 0;
}

void LearnClass(IDispatch* object) {
  if (object == nullptr) return;
  const std::type_index key(typeid(*object));
  if (Classes().count(key) != 0) return;
  TClassCalls calls;
  calls.Ids = TableIds(object);
  for (const DISPID id : calls.Ids) calls.Arity[id] = ProbeArity(object, id);
  Classes().emplace(key, std::move(calls));
}

const TClassCalls& ClassOf(IDispatch* object) {
  static const TClassCalls none;
  const auto it = Classes().find(std::type_index(typeid(*object)));
  return it != Classes().end() ? it->second : none;
}

// Objects whose calls the input may make: the driver and what it hands out of its own.
// Flow stages and the rack viewer are other subsystems with their own host contracts.
bool IsTarget(IDispatch* object) {
  return dynamic_cast<TMorvelDriver*>(object) != nullptr ||
         dynamic_cast<TMorvelAbstractDevicePin*>(object) != nullptr ||
         dynamic_cast<TMorvelAbstractDeviceIOStandard*>(object) != nullptr ||
         dynamic_cast<TBSDLObject*>(object) != nullptr ||
         dynamic_cast<TBSDLObject_Impl*>(object) != nullptr ||
         dynamic_cast<TBSDLEntity*>(object) != nullptr ||
         dynamic_cast<TBSDLEntity_Impl*>(object) != nullptr;
}

constexpr DISPID kOtherIds[] = {0,      -1,        -3,       -4,     kDispIdSupportsService,
                                1,      503378,    503425,   503752, 509025,
                                509999, INT32_MIN, INT32_MAX};

constexpr VARTYPE kSimpleTypes[] = {VT_EMPTY,   VT_NULL,    VT_I2,   VT_I4,       VT_R4,    VT_R8,
                                    VT_CY,      VT_DATE,    VT_BSTR, VT_DISPATCH, VT_ERROR, VT_BOOL,
                                    VT_UNKNOWN, VT_DECIMAL, VT_I1,   VT_UI1,      VT_UI2,   VT_UI4,
                                    VT_I8,      VT_UI8,     VT_INT,  VT_UINT};

// What the arguments of one call own: strings and objects, and the storage that by-reference
// arguments point to. Ownership follows what a slot holds after the call, since a callee may
// replace an in-out value.
class TArguments {
 public:
  TArguments(FuzzedDataProvider& in, const std::vector<DispatchPtr>& targets)
      : FIn(in), FTargets(targets) {}
  TArguments(const TArguments&) = delete;
  TArguments& operator=(const TArguments&) = delete;
  ~TArguments() {
    for (VARIANT& v : FArgs) Free(v);
    for (VARIANT& v : FVariants) Free(v);
    for (BSTR s : FStrings) SysFreeString(s);
    for (IDispatch* d : FObjects)
      if (d != nullptr) d->Release();
  }

  std::vector<VARIANT>& Make(UINT count) {
    FArgs.resize(count);
    for (VARIANT& v : FArgs) v = Arg();
    return FArgs;
  }

 private:
  static void Free(VARIANT& v) {
    if (v.vt == VT_BSTR) SysFreeString(v.bstrVal);
    if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal != nullptr) v.punkVal->Release();
    VariantInit(&v);
  }

  IDispatch* Object() {
    switch (FIn.ConsumeIntegralInRange(0, 3)) {
      case 0: return nullptr;
      case 1:
      case 2: return gHost.AsDispatch();
      default: {
        IDispatch* d = FTargets[FIn.ConsumeIntegralInRange<size_t>(0, FTargets.size() - 1)].Get();
        d->AddRef();
        return d;
      }
    }
  }

  double Real() {
    constexpr double kSpecial[] = {0.0,
                                   -0.0,
                                   0.5,
                                   -2.5,
                                   4294967295.5,
                                   9.3e18,
                                   1e308,
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN()};
    return FIn.ConsumeBool() ? FIn.PickValueInArray(kSpecial) : FIn.ConsumeFloatingPoint<double>();
  }

  BSTR Text() {
    switch (FIn.ConsumeIntegralInRange(0, 7)) {
      case 0: return nullptr;
      case 1: return AllocBStr(gProgrammingFile);
      default: break;
    }
    const std::string bytes = FIn.ConsumeRandomLengthString(64);
    // Raw bytes make odd lengths and unpaired surrogates as well as plain text.
    return FIn.ConsumeBool() ? AllocBStr(bytes)
                             : SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
  }

  // A value of the given type that owns what it points to.
  VARIANT Value(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
      case VT_BSTR: v.bstrVal = Text(); break;
      case VT_DISPATCH: v.pdispVal = Object(); break;
      case VT_UNKNOWN: v.punkVal = Object(); break;
      case VT_R4: v.fltVal = static_cast<float>(Real()); break;
      case VT_R8:
      case VT_DATE: v.dblVal = Real(); break;
      case VT_BOOL:
        v.boolVal = FIn.ConsumeBool() ? VARIANT_TRUE : FIn.ConsumeIntegral<int16_t>();
        break;
      default: {
        // Integers, currency, decimal and types no conversion knows: any bits will do, though
        // mostly the small ones that indices and counts take.
        uint64_t bits = 0;
        switch (FIn.ConsumeIntegralInRange(0, 2)) {
          case 0: bits = static_cast<uint64_t>(FIn.ConsumeIntegralInRange<int64_t>(-2, 16)); break;
          case 1: bits = FIn.ConsumeIntegralInRange<uint64_t>(0, 4096); break;
          default: bits = FIn.ConsumeIntegral<uint64_t>(); break;
        }
        std::memcpy(&v.llVal, &bits, sizeof bits);
        v.record.pRecInfo = nullptr;
        break;
      }
    }
    return v;
  }

  // Mostly the types that methods take; any of them otherwise.
  VARTYPE Type() {
    constexpr VARTYPE kCommon[] = {VT_I4, VT_BSTR, VT_DISPATCH, VT_BOOL};
    return FIn.ConsumeBool() ? FIn.PickValueInArray(kCommon) : FIn.PickValueInArray(kSimpleTypes);
  }

  VARIANT Arg() {
    switch (FIn.ConsumeIntegralInRange(0, 9)) {
      case 0: {
        // A type by number, arrays and by-reference bits included; nothing it could point to
        // is given as a pointer.
        VARIANT v;
        VariantInit(&v);
        v.vt = FIn.ConsumeIntegral<VARTYPE>();
        if ((v.vt & VT_BYREF) != 0) {
          // A callee may write a string, an object or a variant through the reference.
          const VARTYPE base = v.vt & static_cast<VARTYPE>(~VT_BYREF);
          if (base == VT_VARIANT)
            v.pvarVal = &FVariants.emplace_back(Value(VT_EMPTY));
          else if (base == VT_BSTR)
            v.pbstrVal = &FStrings.emplace_back(nullptr);
          else if (base == VT_DISPATCH || base == VT_UNKNOWN)
            v.ppdispVal = &FObjects.emplace_back(nullptr);
          else
            v.byref = &FZeros.emplace_back();
        } else if ((v.vt & VT_ARRAY) == 0) {
          const VARTYPE base = v.vt & VT_TYPEMASK;
          if (base != VT_BSTR && base != VT_DISPATCH && base != VT_UNKNOWN && base != VT_VARIANT &&
              base != 36 /* VT_RECORD */) {
            const uint64_t bits = FIn.ConsumeIntegral<uint64_t>();
            std::memcpy(&v.llVal, &bits, sizeof bits);
          }
        }
        return v;
      }
      case 1:
      case 2: return ByRef();
      default: return Value(Type());
    }
  }

  VARIANT ByRef() {
    const VARTYPE base = FIn.ConsumeBool() ? VT_VARIANT : Type();
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(VT_BYREF | base);
    if (FIn.ConsumeIntegralInRange(0, 15) == 0) return v;  // a null reference
    switch (base) {
      case VT_VARIANT: v.pvarVal = &FVariants.emplace_back(Value(Type())); break;
      case VT_BSTR: v.pbstrVal = &FStrings.emplace_back(Text()); break;
      case VT_DISPATCH:
      case VT_UNKNOWN: v.ppdispVal = &FObjects.emplace_back(Object()); break;
      default: {
        const VARIANT value = Value(base);
        std::array<uint64_t, 4>& slot = FZeros.emplace_back();
        std::memcpy(slot.data(), &value.llVal, sizeof value.llVal);
        v.byref = slot.data();
        break;
      }
    }
    return v;
  }

  FuzzedDataProvider& FIn;
  const std::vector<DispatchPtr>& FTargets;
  std::vector<VARIANT> FArgs;
  // Deques keep the addresses that arguments point to.
  std::deque<VARIANT> FVariants;
  std::deque<BSTR> FStrings;
  std::deque<IDispatch*> FObjects;
  std::deque<std::array<uint64_t, 4>> FZeros;
};

void FreeExcepInfo(EXCEPINFO& e) {
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrHelpFile);
}

// One call of the input on one of the targets; a new object of the driver's joins them.
void OneCall(FuzzedDataProvider& in, std::vector<DispatchPtr>& targets) {
  IDispatch* target = targets[in.ConsumeIntegralInRange<size_t>(0, targets.size() - 1)].Get();
  const TClassCalls& calls = ClassOf(target);
  DISPID id = 0;
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: id = in.PickValueInArray(kOtherIds); break;
    case 1: id = in.ConsumeIntegral<DISPID>(); break;
    default:
      if (!calls.Ids.empty())
        id = calls.Ids[in.ConsumeIntegralInRange<size_t>(0, calls.Ids.size() - 1)];
      break;
  }

  TArguments arguments(in, targets);
  // Mostly the method's own count; sometimes any, up to more than any method takes.
  const auto arity = calls.Arity.find(id);
  const UINT count = arity != calls.Arity.end() && in.ConsumeIntegralInRange(0, 7) != 0
                         ? arity->second
                         : in.ConsumeIntegralInRange(0u, kMaxArgs);
  std::vector<VARIANT>& args = arguments.Make(count);
  DISPID named = -3;  // DISPID_PROPERTYPUT
  DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, count, 0};
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: params.rgvarg = nullptr; break;
    case 1:
      params.rgdispidNamedArgs = &named;
      params.cNamedArgs = 1;
      break;
    default: break;
  }
  const bool noParams = in.ConsumeIntegralInRange(0, 15) == 0;

  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excep{};
  UINT argErr = 0;
  const bool noResult = in.ConsumeIntegralInRange(0, 7) == 0;
  const bool noExcep = in.ConsumeIntegralInRange(0, 7) == 0;
  const WORD flags = in.ConsumeBool() ? static_cast<WORD>(DISPATCH_METHOD | DISPATCH_PROPERTYGET)
                                      : in.ConsumeIntegral<WORD>();

  const HRESULT hr =
      target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, noParams ? nullptr : &params,
                     noResult ? nullptr : &result, noExcep ? nullptr : &excep, &argErr);
  if (FAILED(hr)) Check(result.vt == VT_EMPTY);
  if (!noParams && count > 0 && FAILED(hr) && hr != E_NOTIMPL && hr != DISP_E_BADPARAMCOUNT &&
      hr != E_POINTER && hr != E_UNEXPECTED && hr != DISP_E_EXCEPTION)
    Check(argErr < count);  // a refused argument is named
  FreeExcepInfo(excep);
  if (result.vt == VT_DISPATCH && result.pdispVal != nullptr && IsTarget(result.pdispVal) &&
      targets.size() < kMaxTargets)
    targets.emplace_back(result.pdispVal);
  VariantClear(&result);
}

// The entry points refuse what they cannot answer, and hand out drivers of valid kinds only.
void CheckEntryPoints() {
  int32_t count = 0;
  Check(GetMorvelDriverCount(nullptr) == E_POINTER);
  Check(GetMorvelDriverCount(&count) == S_OK && count == stratix5::kDeviceKindCount);
  Check(GetMorvelDriver_Plugin(0, nullptr) == E_POINTER);
  for (const int32_t kind : {-1, count, INT32_MIN, INT32_MAX}) {
    IDispatch* driver = &gHost;
    Check(GetMorvelDriver_Plugin(kind, &driver) == S_OK && driver == nullptr);
  }
}

// Learns the calls of every class a driver hands out, on a driver of the plug-in's own.
void LearnClasses() {
  IDispatch* driver = nullptr;
  Check(GetMorvelDriver_Plugin(0, &driver) == S_OK && driver != nullptr && IsTarget(driver));
  LearnClass(driver);
  // The first object of a kind (index 0), or the one of a getter without an index.
  const auto object = [](IDispatch* from, DISPID id, bool indexed = true) {
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = 0;
    DISPPARAMS params{&index, nullptr, indexed ? 1u : 0u, 0};
    VARIANT result;
    VariantInit(&result);
    Check(from->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                       nullptr, nullptr) == S_OK &&
          result.vt == VT_DISPATCH && result.pdispVal != nullptr);
    IDispatch* found = result.pdispVal;
    Check(IsTarget(found));
    LearnClass(found);
    VariantClear(&result);  // the driver keeps its objects
    return found;
  };
  object(driver, dispid::info::GetDevicePin);
  object(driver, dispid::info::GetIOStandard);
  IDispatch* entity = object(driver, dispid::info::GetBSDLEntity, false);
  for (const DISPID id :
       {dispid::bsdl::Entity_GetBoundaryCell, dispid::bsdl::Entity_GetInstructionOpcode,
        dispid::bsdl::Entity_GetRegisterAssociation})
    object(entity, id);
  // The entity lists no pin mappings of its own; its pins know theirs.
  object(object(entity, dispid::bsdl::Entity_GetPin), dispid::bsdl::ScanPin_GetPinMapping, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static TInstantClock clock;
  SetClockForTesting(&clock);
  std::array<uint8_t, 64> bits{};
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 37);
  gProgrammingFile = fuzz::ScratchDir::Write("top.rbf", bits.data(), bits.size()).string();
  CheckEntryPoints();
  LearnClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  gIn = &in;
  const auto kind = static_cast<stratix5::TDeviceKind>(
      in.ConsumeIntegralInRange(0, stratix5::kDeviceKindCount - 1));
  {
    // A fresh driver for every input, so that an input replays alone.
    stratix5::TDevice_Stratix5Driver driver(kind);
    std::vector<DispatchPtr> targets{DispatchPtr(driver.AsDispatch())};
    for (size_t i = 0; i < kMaxCalls && in.remaining_bytes() > 0; ++i) OneCall(in, targets);
    // The driver's objects go before the driver.
    targets.clear();
  }
  gIn = nullptr;
  return 0;
}
