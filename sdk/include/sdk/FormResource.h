// Form resources: a form's controls declared once as data (kind, name, parent, caption,
// position, alignment, anchors, tab order, events, further properties) and built by one loader,
// so that the table reads like the form's design.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sdk/Controls.h"

namespace morvel {

struct TResourceProperty {
  const char* Name;
  const char* Value;
};

struct TResourceControl {
  const char* Kind;  // the class name: "TInstrumentButton"
  const char* Name;
  const char* Parent;   // "" or null: the form itself
  const char* Caption;  // "&&" shows one ampersand, as the resource's text reads
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  TAlign Align = alNone;
  TAnchors Anchors = kDefaultAnchors;
  int32_t TabOrder = -1;
  const char* OnClick = nullptr;      // a handler the form registered by this name
  const char* OnMouseDown = nullptr;  // a mouse handler the form registered by this name
  std::vector<TResourceProperty> Properties = {};
};

struct TFormResource {
  const char* Caption;
  int32_t ClientWidth;
  int32_t ClientHeight;
  TBorderStyle BorderStyle;
  std::vector<TResourceProperty> Properties;
  std::vector<TResourceControl> Controls;
};

// A resource that names an unknown kind, a parent not declared before its child, an unknown
// property or an event the form does not have.
class TFormResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the resource's controls on the form and sets its caption, size and border. Raises
// TFormResourceError; the form then holds what was built before the fault.
void LoadFormResource(TForm& AForm, const TFormResource& AResource);

// Makes a control of a kind as a child of a parent; kinds of other units register here.
using TControlMaker = std::function<TControl*(TControl& AParent)>;
void RegisterControlKind(const std::string& AKind, TControlMaker AMaker);

}  // namespace morvel
