// The property inspector: a grid of rows under category rows that expand and collapse, each row
// a caption and a value edited as a spin number (with limits), a pick from a fixed list, or free
// text; rows may be read-only, carry a hint shown on hover, and be drawn in a style of their
// own (bold, a colour) that the owner decides row by row.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/Controls.h"

namespace morvel {

enum class TInspectorRowKind : uint8_t { Category, Spin, Pick, Text };

struct TInspectorRow {
  TInspectorRowKind Kind = TInspectorRowKind::Text;
  std::string Caption;
  std::string Value;
  std::vector<std::string> Items;  // a pick row's choices
  bool CannotClear = false;        // a pick row whose text cannot be emptied
  int64_t MinValue = 0;            // a spin row's limits; both 0: none
  int64_t MaxValue = 0;
  bool ReadOnly = false;
  bool Expanded = true;
  std::string Hint;
  bool ShowHint = true;
  void* Tag = nullptr;
  std::function<void(TInspectorRow& ARow)> OnChange;
  TInspectorRow* Parent = nullptr;
  std::vector<std::unique_ptr<TInspectorRow>> Children;
};

// How a caption or value is drawn.
struct TInspectorDrawStyle {
  bool Bold = false;
  uint32_t Color = 0;  // 0: the default colour
};

class TPropertyInspector : public TControl {
 public:
  explicit TPropertyInspector(TControl* AParent);
  const char* ClassName() const override { return "TdxInspector"; }
  const char* Role() const override { return "inspector"; }

  TInspectorRow* AddCategory(std::string ACaption);
  TInspectorRow* AddRow(TInspectorRow* AParent, TInspectorRowKind AKind, std::string ACaption);
  void ClearRows();
  void FullExpand();
  // Changes made inside an update are described once it ends.
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();
  const std::vector<std::unique_ptr<TInspectorRow>>& Rows() const { return FRows; }
  // The first value row (depth first) with the caption, without regard to case; null when
  // none. Category rows are not found: a section may share its name with an option.
  TInspectorRow* FindRow(std::string_view ACaption) const;

  // Why the row would not take the text ("" when it does): read-only, refused by OnEditing, a
  // spin value that is no whole number or lies outside the limits, a pick value not in the list.
  std::string EditProblem(TInspectorRow& ARow, std::string_view AText);
  // Edits the row as a person would: checks, sets the value, runs the row's change handler.
  bool EditRow(TInspectorRow& ARow, std::string_view AText);

  int32_t DividerPos = 275;
  bool ShowRowHint = true;
  std::function<void(TInspectorRow& ARow, TInspectorDrawStyle& AStyle)> OnDrawCaption;
  std::function<void(TInspectorRow& ARow, TInspectorDrawStyle& AStyle)> OnDrawValue;
  // Whether the row may be edited now.
  std::function<bool(TInspectorRow& ARow)> OnEditing;

  void Describe(TDescription& ADescription) override;
  bool Input(const TInputAction& AAction) override;

 private:
  std::string DescribeRows(const std::vector<std::unique_ptr<TInspectorRow>>& ARows, int ALevel);
  std::vector<std::unique_ptr<TInspectorRow>> FRows;
  int FUpdating = 0;
};

}  // namespace morvel
