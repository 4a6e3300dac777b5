// A panel form of the tests' own, built from a form resource as a plug-in's forms are: an
// instrument background panel with a button, a lamp and an unnamed button, an edit and a
// combo box. It says when it is destroyed.
#pragma once

#include "sdk/ExternalForms.h"
#include "sdk/FormResource.h"
#include "sdk/InstrumentControls.h"

namespace morvel::testing {

// LoadFormResource builds the controls in the constructor, so a new form already has every child
// that Control can find.
class TTestPanelForm : public TServerPanelForm {
 public:
  explicit TTestPanelForm(bool* destroyed = nullptr) : FDestroyed(destroyed) {
    Name = "TestPanel";
    // The handler is registered under the name that ButtonReset's entry in the resource refers to.
    // It counts first, so Resets shows the click was handled even when OnReset does away with the
    // view.
    RegisterEvent("ResetClick", [this](TControl*) {
      ++Resets;
      if (OnReset) OnReset();
    });
    // Built once and shared by every instance. Entries name their parent by name, and the unnamed
    // "More" button is found only by its position among Background's children.
    static const TFormResource kResource{
        "Test Panel",
        300,
        200,
        bsSizeable,
        {},
        {
            {"TInstrumentBackgroundPanel",
             "Background",
             "",
             "",
             0,
             0,
             300,
             120,
             alTop,
             kDefaultAnchors,
             -1,
             nullptr,
             nullptr,
             {{"Title", "Device"}, {"JTAGNumber", "1"}, {"PortNumber", "2"}, {"CoreName", "Core"}}},
            {"TInstrumentButton", "ButtonReset", "Background", "Reset", 8, 8, 80, 24, alNone,
             kDefaultAnchors, 0, "ResetClick"},
            {"TInstrumentCheckBox",
             "LampProgrammed",
             "Background",
             "Programmed",
             100,
             8,
             100,
             24,
             alNone,
             kDefaultAnchors,
             -1,
             nullptr,
             nullptr,
             {{"Enabled", "False"}, {"Checked", "True"}, {"GlyphColor", "green"}}},
            {"TInstrumentButton", "", "Background", "More", 8, 40, 80, 24},
            {"TEdit",
             "EditName",
             "",
             "",
             8,
             130,
             120,
             21,
             alNone,
             kDefaultAnchors,
             1,
             nullptr,
             nullptr,
             {{"Text", "counter"}}},
            {"TComboBox",
             "ComboSpeed",
             "",
             "",
             8,
             160,
             120,
             21,
             alNone,
             kDefaultAnchors,
             2,
             nullptr,
             nullptr,
             {{"Items", "Slow\nFast"}, {"ItemIndex", "1"}}},
        }};
    LoadFormResource(*this, kResource);
  }
  // Sets the caller's flag, so a test can tell the exact turn of the host's loop on which the form
  // was deleted.
  ~TTestPanelForm() override {
    if (FDestroyed != nullptr) *FDestroyed = true;
  }
  const char* ClassName() const override { return "TTestPanelForm"; }

  // Returns nullptr when no child has the name or when the child is not a T.
  template <class T = TControl>
  T* Control(std::string_view name) {
    return dynamic_cast<T*>(FindChild(name));
  }

  int Resets = 0;
  std::function<void()> OnReset;

 private:
  // Optional and not owned. The bool must outlive the form.
  bool* FDestroyed;
};

}  // namespace morvel::testing
