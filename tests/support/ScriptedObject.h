// An automation object whose operations a test writes as functions of their arguments, for
// standing in for host objects without a host.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "sdk/ComPtr.h"
#include "sdk/Objects.h"

namespace morvel::testing {

// An automation object whose operations the test writes as functions of their arguments
// (in declared order).
class TScripted : public TDispatchObject {
 public:
  using THandler = std::function<Variant(const std::vector<Variant>& AArgs)>;
  std::map<DISPID, THandler> On;
  std::vector<DISPID> Calls;
  bool AnswersEverything = false;  // nothing for what it was not told

  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    Calls.push_back(id);
    const auto it = On.find(id);
    if (it == On.end()) return AnswersEverything ? S_OK : DISP_E_MEMBERNOTFOUND;
    std::vector<Variant> args;
    for (UINT i = params != nullptr ? params->cArgs : 0; i-- > 0;) {
      Variant v;
      VariantCopy(v.Ptr(), &params->rgvarg[i]);
      args.push_back(std::move(v));
    }
    Variant out = it->second(args);
    if (result != nullptr) VariantCopy(result, out.Ptr());
    return S_OK;
  }
};

inline ComPtr<TScripted> Scripted() {
  return ComPtr<TScripted>(new TScripted);
}

}  // namespace morvel::testing
