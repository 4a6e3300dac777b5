// The plug-in's two exported entry points. Drivers do not count references: the plug-in keeps
// every driver it hands out until it is unloaded.
#include <memory>
#include <vector>

#include "automation/Interfaces.h"
#include "plugin/driver/Device_Stratix5_Driver.h"
#include "sdk/Dispatch.h"

using morvel::stratix5::TDevice_Stratix5Driver;

namespace {

// A function-local static, built on the first call. It owns every driver handed out, so each
// returned pointer stays valid until the module's statics are destroyed. It only grows: asking for
// the same kind twice makes two drivers.
std::vector<std::unique_ptr<TDevice_Stratix5Driver>>& Drivers() {
  static std::vector<std::unique_ptr<TDevice_Stratix5Driver>> drivers;
  return drivers;
}

// Runs during the module's static initialisation, so the automation source name is set once, at
// load.
const bool kSourceNamed = [] {
  morvel::SetAutomationSource("Device_Stratix5");
  return true;
}();

}  // namespace

// Unmangled names with default visibility, so the host can find both entry points by name.
#define MORVEL_EXPORT extern "C" __attribute__((visibility("default")))

MORVEL_EXPORT HRESULT GetMorvelDriverCount(int32_t* Count) {
  if (Count == nullptr) return E_POINTER;
  *Count = morvel::stratix5::kDeviceKindCount;
  return S_OK;
}

MORVEL_EXPORT HRESULT GetMorvelDriver_Plugin(int32_t AKind, IDispatch** Driver) {
  if (Driver == nullptr) return E_POINTER;
  *Driver = nullptr;
  try {
    // An out-of-range kind is not an error: the caller gets S_OK with a null driver.
    if (!morvel::stratix5::IsValidKind(AKind)) return S_OK;
    auto driver =
        std::make_unique<TDevice_Stratix5Driver>(static_cast<morvel::stratix5::TDeviceKind>(AKind));
    void* dispatch = nullptr;
    // If this fails, the hr is returned and the unique_ptr frees the driver.
    const HRESULT hr = driver->QueryInterface(IID_IDispatch, &dispatch);
    if (FAILED(hr)) return hr;
    // Kept only after its interface was obtained.
    Drivers().push_back(std::move(driver));
    *Driver = static_cast<IDispatch*>(dispatch);
    return S_OK;
  } catch (...) {
    *Driver = nullptr;
    // An exception from construction or storage becomes E_UNEXPECTED, with *Driver left null.
    return E_UNEXPECTED;
  }
}
