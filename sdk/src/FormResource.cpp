// Building forms from their resources, and the instrument controls' own properties.
#include "sdk/FormResource.h"

#include <map>

#include "sdk/InstrumentControls.h"
#include "sdk/PropertyInspector.h"
#include "sdk/Strings.h"
#include "sdk/ThemedControls.h"
#include "sdk/TreeList.h"

namespace morvel {

namespace {

// Accepts an optional leading sign followed by one or more decimal digits and nothing else. An
// empty text, a lone sign or any other character returns false and leaves value as it was. For
// "-42" the sign is consumed, v becomes 42 and value gets -42.
bool ParseIntText(std::string_view text, int32_t& value) {
  int64_t v = 0;
  bool negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9' || v > INT32_MAX) return false;
    v = v * 10 + (text[i] - '0');
  }
  value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

// Each maker adds a new child of kind T to the given parent through its Add template and returns
// that child, so the parent holds the new control.
template <class T>
TControlMaker Maker() {
  return [](TControl& parent) -> TControl* { return parent.Add<T>(); };
}

// The table is built once, on the first call. std::less<> lets a lookup use a char pointer without
// building a std::string key. Resource kind names map to SDK classes, so "TdxInspector" yields a
// TPropertyInspector.
std::map<std::string, TControlMaker, std::less<>>& Kinds() {
  static std::map<std::string, TControlMaker, std::less<>> kinds = {
      {"TPanel", Maker<TPanel>()},
      {"TLabel", Maker<TLabel>()},
      {"TButton", Maker<TButton>()},
      {"TCheckBox", Maker<TCheckBox>()},
      {"TEdit", Maker<TEdit>()},
      {"TMemo", Maker<TMemo>()},
      {"TComboBox", Maker<TComboBox>()},
      {"TPageControl", Maker<TPageControl>()},
      {"TTabSheet", Maker<TTabSheet>()},
      {"TSplitter", Maker<TSplitter>()},
      {"TCollapsibleSection", Maker<TCollapsibleSection>()},
      {"TInstrumentBackgroundPanel", Maker<TInstrumentBackgroundPanel>()},
      {"TInstrumentButton", Maker<TInstrumentButton>()},
      {"TInstrumentCaption", Maker<TInstrumentCaption>()},
      {"TInstrumentLabel", Maker<TInstrumentLabel>()},
      {"TInstrumentPanel", Maker<TInstrumentPanel>()},
      {"TInstrumentCheckBox", Maker<TInstrumentCheckBox>()},
      {"TXPExtPanel", Maker<TXPExtPanel>()},
      {"TXPCheckBox", Maker<TXPCheckBox>()},
      {"TXPBitBtn", Maker<TXPBitBtn>()},
      {"TcxPageControl", Maker<TcxPageControl>()},
      {"TcxTabSheet", Maker<TcxTabSheet>()},
      {"TcxMemo", Maker<TcxMemo>()},
      {"TdxInspector", Maker<TPropertyInspector>()},
      {"TTreeList", Maker<TTreeList>()},
  };
  return kinds;
}

// "Compile && Download" shows "Compile & Download": the resource's text doubles ampersands.
std::string CaptionText(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != 0; ++p) {
    out += *p;
    // Only a pair of ampersands collapses: "A&&B" gives "A&B", while a single "&" is copied as it
    // is. Reading p[1] stays in range because the terminator follows the last character.
    if (*p == '&' && p[1] == '&') ++p;
  }
  return out;
}

}  // namespace

void RegisterControlKind(const std::string& AKind, TControlMaker AMaker) {
  // Registering a kind that already exists replaces its maker, including a built-in one.
  Kinds()[AKind] = std::move(AMaker);
}

// The form's own settings and properties are applied first, then each control is created in
// resource order. An unknown property, parent, kind or event aborts with TFormResourceError, and
// the controls created so far stay on the form.
void LoadFormResource(TForm& AForm, const TFormResource& AResource) {
  AForm.SetCaption(CaptionText(AResource.Caption));
  AForm.BorderStyle = AResource.BorderStyle;
  AForm.SetClientSize(AResource.ClientWidth, AResource.ClientHeight);
  for (const TResourceProperty& p : AResource.Properties)
    if (!AForm.SetProperty(p.Name, p.Value))
      throw TFormResourceError(std::string("form resource: the form has no property ") + p.Name);
  for (const TResourceControl& c : AResource.Controls) {
    const std::string name = c.Name != nullptr ? c.Name : "";
    TControl* parent = &AForm;
    // A null or empty parent name puts the control directly on the form. Otherwise the parent must
    // already be a child found by name, so a resource lists parents before their children.
    if (c.Parent != nullptr && *c.Parent != 0) {
      parent = AForm.FindChild(c.Parent);
      if (parent == nullptr)
        throw TFormResourceError("form resource: the parent " + std::string(c.Parent) + " of " +
                                 name + " is not declared before it");
    }
    // A null kind is sought under the empty name. It fails like an unknown kind unless a maker was
    // registered under that name, and the message then says "(none)".
    const auto kind = Kinds().find(c.Kind != nullptr ? c.Kind : "");
    if (kind == Kinds().end())
      throw TFormResourceError("form resource: " + name + " is of the unknown kind " +
                               (c.Kind != nullptr ? c.Kind : "(none)"));
    TControl* control = kind->second(*parent);
    control->Name = name;
    control->SetCaption(CaptionText(c.Caption));
    // The resource's bounds are the control's own: a kind aligned by default (a splitter)
    // must not be stretched by its default alignment before it takes the resource's.
    control->SetAlign(alNone);
    control->SetBounds(c.Left, c.Top, c.Width, c.Height);
    control->SetAnchors(c.Anchors);
    // Align is applied last, so it acts on a control that already has the resource's bounds and
    // anchors.
    control->SetAlign(c.Align);
    // A negative tab order keeps whatever order the control got when it was added.
    if (c.TabOrder >= 0) control->SetTabOrder(c.TabOrder);
    for (const TResourceProperty& p : c.Properties)
      if (!control->SetProperty(p.Name, p.Value))
        throw TFormResourceError("form resource: " + name + " has no property " + p.Name +
                                 " that takes '" + p.Value + "'");
    // Handlers are found by name among the form's events. A name the form lacks is an error, while
    // a null name leaves the control's handler untouched.
    if (c.OnClick != nullptr) {
      control->OnClick = AForm.FindEvent(c.OnClick);
      if (!control->OnClick)
        throw TFormResourceError("form resource: the form has no event " + std::string(c.OnClick));
    }
    if (c.OnMouseDown != nullptr) {
      control->OnMouseDown = AForm.FindMouseEvent(c.OnMouseDown);
      if (!control->OnMouseDown)
        throw TFormResourceError("form resource: the form has no mouse event " +
                                 std::string(c.OnMouseDown));
    }
  }
}

// ---- instrument controls

bool TInstrumentBackgroundPanel::SetProperty(std::string_view AName, std::string_view AValue) {
  int32_t n = 0;
  // A numeric property whose value does not parse falls through to TPanel::SetProperty, which
  // decides whether it accepts the name.
  if (SameText(AName, "Title"))
    Title = AValue;
  else if (SameText(AName, "Style"))
    Style = AValue;
  else if (SameText(AName, "CoreName"))
    CoreName = AValue;
  else if (SameText(AName, "JTAGNumber") && ParseIntText(AValue, n))
    JTAGNumber = n;
  else if (SameText(AName, "PortNumber") && ParseIntText(AValue, n))
    PortNumber = n;
  else
    return TPanel::SetProperty(AName, AValue);
  return true;
}

// Extends TPanel's description with the instrument fields, under short keys such as jtag and port.
void TInstrumentBackgroundPanel::Describe(TDescription& d) {
  TPanel::Describe(d);
  d.Add("title", Title);
  d.Add("style", Style);
  d.Add("jtag", JTAGNumber);
  d.Add("port", PortNumber);
  d.Add("core", CoreName);
}

bool TInstrumentCheckBox::SetProperty(std::string_view AName, std::string_view AValue) {
  if (SameText(AName, "GlyphColor")) {
    GlyphColor = AValue;
    return true;
  }
  return TCheckBox::SetProperty(AName, AValue);
}

void TInstrumentCheckBox::Describe(TDescription& d) {
  TCheckBox::Describe(d);
  // The checked state is reported under the key "lit".
  d.Add("lit", Checked());
  d.Add("glyph", GlyphColor);
}

}  // namespace morvel
