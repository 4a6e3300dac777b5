// The tree list: rows that hold child rows, shown in columns grouped under bands. A column shows
// text, a check ("True" checked, "False" unchecked, "None" greyed and not editable) or an image
// chosen by the cell's value. Rows expand and collapse, several may be selected, a click on a
// column header sorts by it, and only check columns that allow it may be edited by a person.
// The owner decides per row whether it is drawn in the grey-text colour. Bulk changes go inside
// one BeginUpdate/EndUpdate bracket, which sorts once at its end.
//
// The screens read it through the describe message: "bands", "columns" (every column with its
// index, band, caption, width, kind and visibility; "sort" on the sorted one) and "nodes", the
// rows that show (those under expanded rows), depth first, each with its "path" (the index at
// each level), "level", "cells" (one per visible column, in column order, an image column's
// cell as its image's description), and "expanded", "children", "selected", "focused", "grey"
// and "image" where they apply. Input: "select" (a path; ctrl adds or removes, shift takes the
// range from the focused row), "toggle" (expands or collapses the row at a path), "check" (the
// check cell of column "index" at a path), "sort" (column "index"), "right-click" (at a path,
// which selects that row first when it is not selected) and the arrow keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/Controls.h"

namespace morvel {

class TTreeList;

// Images that rows and image cells name by index; the screens show an image by its description.
struct TImageList {
  int32_t Width = 16;
  int32_t Height = 16;
  std::vector<std::string> Descriptions;
  std::string Description(int32_t AIndex) const;
};

// The control library's own images, shared by every tree list that asks for them.
const TImageList& SharedImageList();
inline constexpr int32_t kImagePin = 19;
inline constexpr int32_t kImageCell = 41;

enum class TTreeColumnKind : uint8_t { Text, Check, Image };

inline constexpr std::string_view kCheckTrue = "True";
inline constexpr std::string_view kCheckFalse = "False";
inline constexpr std::string_view kCheckNone = "None";

// An image column shows the image of the item whose value equals the cell's text.
struct TImageColumnItem {
  std::string Value;
  int32_t ImageIndex = -1;
  std::string Description;
};

struct TTreeListBand {
  std::string Caption;
};

struct TTreeListColumn {
  std::string Name = {};
  std::string Caption = {};
  int32_t Band = 0;
  int32_t Width = 80;
  bool Visible = true;
  TTreeColumnKind Kind = TTreeColumnKind::Text;
  bool Editable = false;  // a check column that a person may toggle
  const TImageList* Images = nullptr;
  std::vector<TImageColumnItem> ImageItems = {};
  int32_t Index = -1;  // its place among the list's columns
};

class TTreeListNode {
 public:
  TTreeListNode(TTreeList* AOwner, TTreeListNode* AParent) : FOwner(AOwner), FParent(AParent) {}
  TTreeListNode(const TTreeListNode&) = delete;
  TTreeListNode& operator=(const TTreeListNode&) = delete;

  TTreeListNode* AddChild();
  // Null for a top-level row (whose parent is the list's hidden root).
  TTreeListNode* Parent() const {
    return FParent != nullptr && FParent->FParent != nullptr ? FParent : nullptr;
  }
  int32_t Level() const;
  size_t Count() const { return FChildren.size(); }
  TTreeListNode* Item(size_t AIndex) const { return FChildren[AIndex].get(); }
  const std::vector<std::unique_ptr<TTreeListNode>>& Children() const { return FChildren; }
  void DeleteChildren();

  // The cell of a column by its index; empty for one never set.
  const std::string& Value(int32_t AColumn) const;
  void SetValue(int32_t AColumn, std::string AValue);
  bool Checked(int32_t AColumn) const { return Value(AColumn) == kCheckTrue; }

  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool AValue);
  bool Selected() const { return FSelected; }
  // Selection by the program: no selection event.
  void SetSelected(bool AValue);

  int32_t ImageIndex = -1;
  void* Data = nullptr;

 private:
  friend class TTreeList;
  TTreeList* FOwner;
  TTreeListNode* FParent;
  std::vector<std::unique_ptr<TTreeListNode>> FChildren;
  std::vector<std::string> FValues;
  bool FExpanded = false;
  bool FSelected = false;
  // The shown cells as the description writes them, for the list's column layout FCellsLayout
  // (0: none yet): a list of thousands of rows, of which a scan changes a few, is described
  // on every turn of a screen.
  std::string FCellsText;
  uint64_t FCellsLayout = 0;
};

// How a row is drawn, decided by the owner.
struct TTreeRowStyle {
  bool Grey = false;
};

class TTreeList : public TControl {
 public:
  explicit TTreeList(TControl* AParent);
  ~TTreeList() override;
  const char* ClassName() const override { return "TTreeList"; }
  const char* Role() const override { return "treelist"; }

  TTreeListBand* AddBand(std::string ACaption);
  TTreeListBand* Band(size_t AIndex) { return AIndex < FBands.size() ? &FBands[AIndex] : nullptr; }
  size_t BandCount() const { return FBands.size(); }
  TTreeListColumn* AddColumn(TTreeListColumn AColumn);
  TTreeListColumn* Column(int32_t AIndex) const;
  TTreeListColumn* ColumnByName(std::string_view AName) const;
  size_t ColumnCount() const { return FColumns.size(); }

  // Top-level rows.
  TTreeListNode* AddNode() { return FRoot.AddChild(); }
  size_t Count() const { return FRoot.Count(); }
  TTreeListNode* Item(size_t AIndex) const { return FRoot.Item(AIndex); }
  const std::vector<std::unique_ptr<TTreeListNode>>& Nodes() const { return FRoot.Children(); }
  void Clear();
  void FullExpand();
  void FullCollapse();

  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();
  bool Updating() const { return FUpdating > 0; }

  bool MultiSelect = true;
  // Every selected row, depth first in the shown order.
  std::vector<TTreeListNode*> Selections() const;
  size_t SelectionCount() const { return FSelectedCount; }
  void ClearSelection();
  TTreeListNode* FocusedNode() const { return FFocused; }
  void SetFocusedNode(TTreeListNode* ANode);

  // Sorting by a column's text (numbers inside it by their value, letters without regard to
  // case), at every level; -1 for the order the rows were added in.
  int32_t SortColumn() const { return FSortColumn; }
  bool SortAscending() const { return FSortAscending; }
  void SortBy(int32_t AColumn, bool AAscending);
  bool AutoSort = true;  // a click on a header sorts

  const TImageList* Images = nullptr;  // the rows' images

  // A person changed the selection.
  TNotifyEvent OnSelectionChanged;
  // The release of the mouse button or key that ended a person's action on the list.
  TMouseEvent OnMouseUp;
  TKeyEvent OnKeyUp;
  // Whether a person may toggle this check cell now.
  std::function<bool(TTreeListNode& ANode, TTreeListColumn& AColumn)> OnEditing;
  // A person toggled a check cell (its value is already the new one).
  std::function<void(TTreeListNode& ANode, TTreeListColumn& AColumn)> OnEdited;
  std::function<void(const TTreeListNode& ANode, TTreeRowStyle& AStyle)> OnCustomDrawRow;

  // The node at a path of indexes (the "path" the screens name); null when there is none.
  TTreeListNode* NodeAt(const std::vector<int64_t>& APath) const;
  std::vector<int64_t> PathOf(const TTreeListNode* ANode) const;

  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  void Describe(TDescription& ADescription) override;
  bool Input(const TInputAction& AAction) override;

 private:
  friend class TTreeListNode;
  void NodeSelected(TTreeListNode* ANode, bool AValue);
  void NodeGoing(TTreeListNode* ANode);
  void Sort(TTreeListNode& AParent);
  // The rows that show, depth first.
  std::vector<TTreeListNode*> ShownNodes() const;
  // A person's click on a row: plain, with ctrl or with shift.
  void PersonSelects(TTreeListNode* ANode, TShiftState AShift);

  std::vector<TTreeListBand> FBands;
  std::vector<std::unique_ptr<TTreeListColumn>> FColumns;
  TTreeListNode FRoot{this, nullptr};
  TTreeListNode* FFocused = nullptr;
  size_t FSelectedCount = 0;
  int32_t FSortColumn = -1;
  bool FSortAscending = true;
  bool FSortPending = false;
  int FUpdating = 0;
  // What the shown columns make of a row's values (see TTreeListNode::FCellsText): a key of the
  // columns, image items included, and its number, which changes when the key does.
  std::string FLayoutKey;
  uint64_t FLayout = 0;
  size_t FLastNodesSize = 0;
};

// Compares texts as a person reads them: digit runs by value, letters without regard to case.
int CompareNatural(std::string_view A, std::string_view B);

}  // namespace morvel
