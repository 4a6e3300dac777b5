// The property inspector's rows, their edits and their description.
#include "sdk/PropertyInspector.h"

#include <cstdio>

#include "sdk/Strings.h"

namespace morvel {

namespace {

const char* KindName(TInspectorRowKind kind) {
  switch (kind) {
    case TInspectorRowKind::Category: return "category";
    case TInspectorRowKind::Spin: return "spin";
    case TInspectorRowKind::Pick: return "pick";
    case TInspectorRowKind::Text: return "text";
  }
  return "text";
}

// Accepts an optional sign and decimal digits only, with no blanks. It allows at most 18 digits,
// so v * 10 cannot overflow int64.
bool ParseWhole(std::string_view text, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size() || text.size() - i > 18) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = negative ? -v : v;
  return true;
}

// Depth first, a parent before its children, and the first caption match without case wins. With
// categories false, a category row cannot match, but its children are still searched.
TInspectorRow* Find(const std::vector<std::unique_ptr<TInspectorRow>>& rows,
                    std::string_view caption, bool categories) {
  for (const auto& row : rows) {
    if (SameText(row->Caption, caption) &&
        (categories || row->Kind != TInspectorRowKind::Category))
      return row.get();
    if (TInspectorRow* inner = Find(row->Children, caption, categories)) return inner;
  }
  return nullptr;
}

// Also expands rows that have no children. Describe reads the flag on category rows only.
void ExpandAll(std::vector<std::unique_ptr<TInspectorRow>>& rows) {
  for (auto& row : rows) {
    row->Expanded = true;
    ExpandAll(row->Children);
  }
}

}  // namespace

TPropertyInspector::TPropertyInspector(TControl* AParent) : TControl(AParent) {
  TabStop = true;
}

// Category rows sit at top level and are read-only. The unique_ptr keeps the returned pointer
// valid as more rows are added, until ClearRows.
TInspectorRow* TPropertyInspector::AddCategory(std::string ACaption) {
  auto row = std::make_unique<TInspectorRow>();
  row->Kind = TInspectorRowKind::Category;
  row->Caption = std::move(ACaption);
  row->ReadOnly = true;
  FRows.push_back(std::move(row));
  return FRows.back().get();
}

TInspectorRow* TPropertyInspector::AddRow(TInspectorRow* AParent, TInspectorRowKind AKind,
                                          std::string ACaption) {
  auto row = std::make_unique<TInspectorRow>();
  row->Kind = AKind;
  row->Caption = std::move(ACaption);
  row->Parent = AParent;
  // A null parent puts the row at top level.
  auto& list = AParent != nullptr ? AParent->Children : FRows;
  list.push_back(std::move(row));
  return list.back().get();
}

// Destroys every row, so every pointer returned by AddCategory or AddRow becomes dangling.
void TPropertyInspector::ClearRows() {
  FRows.clear();
}

void TPropertyInspector::FullExpand() {
  ExpandAll(FRows);
}

// Never drops below zero, so an extra call does nothing.
void TPropertyInspector::EndUpdate() {
  if (FUpdating > 0) --FUpdating;
}

TInspectorRow* TPropertyInspector::FindRow(std::string_view ACaption) const {
  return Find(FRows, ACaption, false);
}

// Returns an empty text when the edit is allowed, or otherwise a reason that can be shown.
// OnEditing can veto any non-category row, even one that is not ReadOnly.
std::string TPropertyInspector::EditProblem(TInspectorRow& ARow, std::string_view AText) {
  if (ARow.Kind == TInspectorRowKind::Category) return "a category row holds no value";
  if (ARow.ReadOnly || (OnEditing && !OnEditing(ARow))) return "the row is read-only";
  if (ARow.Kind == TInspectorRowKind::Spin) {
    int64_t v = 0;
    if (!ParseWhole(AText, v)) return "the value must be a whole number";
    // Zero for both MinValue and MaxValue means no limit. With 0 to 10, 11 is refused, and with 0
    // to 0, any whole number passes.
    const bool limited = ARow.MinValue != 0 || ARow.MaxValue != 0;
    if (limited && (v < ARow.MinValue || v > ARow.MaxValue))
      return "the value must be from " + std::to_string(ARow.MinValue) + " to " +
             std::to_string(ARow.MaxValue);
  }
  if (ARow.Kind == TInspectorRowKind::Pick) {
    if (AText.empty() && ARow.CannotClear) return "the value cannot be cleared";
    // Empty text counts as listed, which allows clearing unless CannotClear forbids it. Other text
    // must match an item without case.
    bool listed = AText.empty();
    for (const std::string& item : ARow.Items) listed = listed || SameText(item, AText);
    if (!listed) {
      std::string items;
      for (const std::string& item : ARow.Items) items += (items.empty() ? "" : ", ") + item;
      return "the value must be one of: " + items;
    }
  }
  return {};
}

bool TPropertyInspector::EditRow(TInspectorRow& ARow, std::string_view AText) {
  if (!EditProblem(ARow, AText).empty()) return false;
  std::string value(AText);
  // A pick shows the item as the list spells it.
  if (ARow.Kind == TInspectorRowKind::Pick)
    for (const std::string& item : ARow.Items)
      if (SameText(item, AText)) value = item;
  // Stored only after EditProblem accepts, so OnChange sees the new value. If several items match
  // without case, the spelling of the last one is kept.
  ARow.Value = value;
  if (ARow.OnChange) ARow.OnChange(ARow);
  return true;
}

// Writes the rows as comma-separated JSON objects, one flat sequence with a level field instead of
// nesting.
std::string TPropertyInspector::DescribeRows(
    const std::vector<std::unique_ptr<TInspectorRow>>& ARows, int ALevel) {
  std::string json;
  for (const auto& row : ARows) {
    if (!json.empty()) json += ',';
    TDescription d;
    d.Add("caption", row->Caption);
    d.Add("kind", KindName(row->Kind));
    d.Add("level", static_cast<int64_t>(ALevel));
    // Category rows report only expanded. Value, read-only state, items, limits, hint and style
    // belong to other rows.
    if (row->Kind == TInspectorRowKind::Category) {
      d.Add("expanded", row->Expanded);
    } else {
      d.Add("value", row->Value);
      // Uses the same read-only test as EditProblem, so the description agrees with what an edit
      // would allow.
      d.Add("readonly", row->ReadOnly || (OnEditing && !OnEditing(*row)));
      if (row->Kind == TInspectorRowKind::Pick) d.Add("items", row->Items);
      if (row->Kind == TInspectorRowKind::Spin && (row->MinValue != 0 || row->MaxValue != 0)) {
        d.Add("min", row->MinValue);
        d.Add("max", row->MaxValue);
      }
      if (ShowRowHint && row->ShowHint && !row->Hint.empty()) d.Add("hint", row->Hint);
      TInspectorDrawStyle caption;
      TInspectorDrawStyle value;
      if (OnDrawCaption) OnDrawCaption(*row, caption);
      if (OnDrawValue) OnDrawValue(*row, value);
      if (caption.Bold || value.Bold) d.Add("bold", true);
      // Writes only the low 24 bits of the colour as six hex digits: 0x12345678 gives #345678.
      // Zero means no colour and writes nothing.
      if (value.Color != 0) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#%06X", value.Color & 0xFFFFFF);
        d.Add("color", colour);
      }
    }
    json += d.Text();
    // Children of an expanded category follow it at the next level. Children of collapsed
    // categories, and of any non-category row, are not written.
    if (row->Kind == TInspectorRowKind::Category && row->Expanded && !row->Children.empty())
      json += "," + DescribeRows(row->Children, ALevel + 1);
  }
  return json;
}

void TPropertyInspector::Describe(TDescription& d) {
  TControl::Describe(d);
  d.Add("divider", DividerPos);
  d.AddRaw("rows", "[" + DescribeRows(FRows, 0) + "]");
}

// Edit requires the control to be focusable and a non-category row with this caption. Toggle has
// no focus check. Other actions go to TControl.
bool TPropertyInspector::Input(const TInputAction& a) {
  if (a.Action == "edit") {
    if (!CanFocus()) return false;
    TInspectorRow* row = FindRow(a.Row);
    return row != nullptr && EditRow(*row, a.Text);
  }
  if (a.Action == "toggle") {
    // Searches with categories allowed, because toggle acts only on category rows.
    TInspectorRow* row = Find(FRows, a.Row, true);
    if (row == nullptr || row->Kind != TInspectorRowKind::Category) return false;
    row->Expanded = !row->Expanded;
    return true;
  }
  return TControl::Input(a);
}

}  // namespace morvel
