// The tree list control.
#include "sdk/TreeList.h"

#include <algorithm>
#include <cctype>

namespace morvel {

namespace {

// Lets Value return a reference for a missing cell.
const std::string kEmpty;

const char* KindName(TTreeColumnKind AKind) {
  switch (AKind) {
    case TTreeColumnKind::Check: return "check";
    case TTreeColumnKind::Image: return "image";
    case TTreeColumnKind::Text: break;
  }
  return "text";
}

}  // namespace

// An index outside the list gives empty text, as does a slot that was never named.
std::string TImageList::Description(int32_t AIndex) const {
  return AIndex >= 0 && static_cast<size_t>(AIndex) < Descriptions.size()
             ? Descriptions[static_cast<size_t>(AIndex)]
             : std::string();
}

const TImageList& SharedImageList() {
  // Built once on the first call and shared afterwards. Slots other than the two named ones stay
  // empty.
  static const TImageList list = [] {
    TImageList images;
    images.Descriptions.resize(64);
    images.Descriptions[kImagePin] = "pin";
    images.Descriptions[kImageCell] = "cell";
    return images;
  }();
  return list;
}

// Case-insensitive ordering where digit runs compare as numbers: "a2" sorts before "a10", and
// "x01" equals "x1". When one text is a prefix of the other, the shorter comes first.
int CompareNatural(std::string_view A, std::string_view B) {
  size_t i = 0;
  size_t j = 0;
  while (i < A.size() && j < B.size()) {
    const auto a = static_cast<unsigned char>(A[i]);
    const auto b = static_cast<unsigned char>(B[j]);
    if (std::isdigit(a) != 0 && std::isdigit(b) != 0) {
      // Digit runs by value: skip leading zeros, then the longer run is the larger number.
      size_t ia = i;
      size_t jb = j;
      while (ia < A.size() && A[ia] == '0') ++ia;
      while (jb < B.size() && B[jb] == '0') ++jb;
      size_t ea = ia;
      size_t eb = jb;
      while (ea < A.size() && std::isdigit(static_cast<unsigned char>(A[ea])) != 0) ++ea;
      while (eb < B.size() && std::isdigit(static_cast<unsigned char>(B[eb])) != 0) ++eb;
      if (ea - ia != eb - jb) return ea - ia < eb - jb ? -1 : 1;
      // For runs of the same length, comparing digits character by character gives the numeric
      // order.
      if (const int c = A.substr(ia, ea - ia).compare(B.substr(jb, eb - jb)); c != 0)
        return c < 0 ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    const int la = std::tolower(a);
    const int lb = std::tolower(b);
    if (la != lb) return la < lb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < A.size()) return 1;
  if (j < B.size()) return -1;
  return 0;
}

// ---- Nodes.

TTreeListNode* TTreeListNode::AddChild() {
  // The unique_ptr keeps the returned pointer valid as siblings are added or sorted. With a sort
  // column set, the new row is only marked for sorting, which EndUpdate or Describe later carries
  // out.
  FChildren.push_back(std::make_unique<TTreeListNode>(FOwner, this));
  if (FOwner->FSortColumn >= 0) FOwner->FSortPending = true;
  return FChildren.back().get();
}

// Counts the ancestors above the node, less one for the hidden root. The root itself is -1, and
// top-level rows are 0.
int32_t TTreeListNode::Level() const {
  int32_t level = -1;
  for (const TTreeListNode* n = FParent; n != nullptr; n = n->FParent) ++level;
  return level;
}

void TTreeListNode::DeleteChildren() {
  // Depth first without recursion: the owner forgets selected and focused rows before they go.
  std::vector<TTreeListNode*> pending;
  for (const auto& c : FChildren) pending.push_back(c.get());
  while (!pending.empty()) {
    TTreeListNode* n = pending.back();
    pending.pop_back();
    FOwner->NodeGoing(n);
    for (const auto& c : n->FChildren) pending.push_back(c.get());
  }
  // Destroys the whole subtree at once, after every row in it has been reported to NodeGoing.
  FChildren.clear();
}

// A column past the stored cells reads as empty, so rows can have fewer cells than there are
// columns.
const std::string& TTreeListNode::Value(int32_t AColumn) const {
  return AColumn >= 0 && static_cast<size_t>(AColumn) < FValues.size()
             ? FValues[static_cast<size_t>(AColumn)]
             : kEmpty;
}

void TTreeListNode::SetValue(int32_t AColumn, std::string AValue) {
  if (AColumn < 0) return;
  const auto column = static_cast<size_t>(AColumn);
  // Grows to at least the column count, so setting several cells in a row resizes only once.
  if (column >= FValues.size()) FValues.resize(std::max(column + 1, FOwner->ColumnCount()));
  // An unchanged value leaves the cached cells text and the sort state alone.
  if (FValues[column] == AValue) return;
  FValues[column] = std::move(AValue);
  // Zero never equals FLayout once Describe has run, so this forces the row's cells text to be
  // rebuilt.
  FCellsLayout = 0;
  if (AColumn == FOwner->FSortColumn) FOwner->FSortPending = true;
}

void TTreeListNode::SetExpanded(bool AValue) {
  FExpanded = AValue;
}

void TTreeListNode::SetSelected(bool AValue) {
  // The hidden root can never be selected. A call that changes nothing does not touch the owner's
  // count.
  if (FSelected == AValue || FParent == nullptr) return;
  FSelected = AValue;
  FOwner->NodeSelected(this, AValue);
}

// ---- The list.

TTreeList::TTreeList(TControl* AParent) : TControl(AParent) {
  TabStop = true;
}

TTreeList::~TTreeList() {
  // Reports every row to NodeGoing before the members are destroyed.
  Clear();
}

TTreeListBand* TTreeList::AddBand(std::string ACaption) {
  FBands.push_back(TTreeListBand{std::move(ACaption)});
  return &FBands.back();
}

TTreeListColumn* TTreeList::AddColumn(TTreeListColumn AColumn) {
  // A column's Index is its position, so Column(i)->Index equals i.
  AColumn.Index = static_cast<int32_t>(FColumns.size());
  FColumns.push_back(std::make_unique<TTreeListColumn>(std::move(AColumn)));
  return FColumns.back().get();
}

TTreeListColumn* TTreeList::Column(int32_t AIndex) const {
  return AIndex >= 0 && static_cast<size_t>(AIndex) < FColumns.size()
             ? FColumns[static_cast<size_t>(AIndex)].get()
             : nullptr;
}

// Unlike most lookups here, the name must match exactly, including case.
TTreeListColumn* TTreeList::ColumnByName(std::string_view AName) const {
  for (const auto& c : FColumns)
    if (c->Name == AName) return c.get();
  return nullptr;
}

// Focus and count are reset outright as well, after DeleteChildren has already lowered them row by
// row.
void TTreeList::Clear() {
  FRoot.DeleteChildren();
  FFocused = nullptr;
  FSelectedCount = 0;
}

void TTreeList::FullExpand() {
  std::vector<TTreeListNode*> pending{&FRoot};
  while (!pending.empty()) {
    TTreeListNode* n = pending.back();
    pending.pop_back();
    // Only rows that have children are expanded. The root's flag is left alone.
    if (n != &FRoot && !n->FChildren.empty()) n->FExpanded = true;
    for (const auto& c : n->FChildren) pending.push_back(c.get());
  }
}

void TTreeList::FullCollapse() {
  std::vector<TTreeListNode*> pending{&FRoot};
  while (!pending.empty()) {
    TTreeListNode* n = pending.back();
    pending.pop_back();
    // This also clears the root's flag, which none of the walks here read.
    n->FExpanded = false;
    for (const auto& c : n->FChildren) pending.push_back(c.get());
  }
}

void TTreeList::EndUpdate() {
  if (FUpdating > 0) --FUpdating;
  // The deferred sort runs only when the outermost update ends.
  if (FUpdating == 0 && FSortPending) Sort(FRoot);
}

// Keeps a running count so that Selections can return at once when nothing is selected. The count
// never goes below zero.
void TTreeList::NodeSelected(TTreeListNode* /*ANode*/, bool AValue) {
  if (AValue)
    ++FSelectedCount;
  else if (FSelectedCount > 0)
    --FSelectedCount;
}

void TTreeList::NodeGoing(TTreeListNode* ANode) {
  if (ANode->FSelected && FSelectedCount > 0) --FSelectedCount;
  if (FFocused == ANode) FFocused = nullptr;
}

// Returns selected rows in display order, including rows under collapsed parents. Children are
// pushed in reverse so that they are popped first to last.
std::vector<TTreeListNode*> TTreeList::Selections() const {
  std::vector<TTreeListNode*> out;
  if (FSelectedCount == 0) return out;
  std::vector<TTreeListNode*> pending;
  for (auto it = FRoot.FChildren.rbegin(); it != FRoot.FChildren.rend(); ++it)
    pending.push_back(it->get());
  while (!pending.empty()) {
    TTreeListNode* n = pending.back();
    pending.pop_back();
    if (n->FSelected) out.push_back(n);
    for (auto it = n->FChildren.rbegin(); it != n->FChildren.rend(); ++it)
      pending.push_back(it->get());
  }
  return out;
}

void TTreeList::ClearSelection() {
  // Selections returns its own vector, so the deselections below do not disturb the loop.
  for (TTreeListNode* n : Selections()) n->SetSelected(false);
}

void TTreeList::SetFocusedNode(TTreeListNode* ANode) {
  FFocused = ANode;
}

void TTreeList::SortBy(int32_t AColumn, bool AAscending) {
  // An unknown column turns sorting off. The rows keep whatever order they have now.
  FSortColumn = Column(AColumn) != nullptr ? AColumn : -1;
  FSortAscending = AAscending;
  if (FSortColumn < 0) return;  // the order rows were added in is not kept apart
  // Inside BeginUpdate/EndUpdate the sort waits for the outermost EndUpdate.
  if (FUpdating > 0)
    FSortPending = true;
  else
    Sort(FRoot);
}

void TTreeList::Sort(TTreeListNode& AParent) {
  // The flag is cleared first, so it is also cleared when sorting is off.
  FSortPending = false;
  if (FSortColumn < 0) return;
  const int32_t column = FSortColumn;
  const bool ascending = FSortAscending;
  std::vector<TTreeListNode*> pending{&AParent};
  while (!pending.empty()) {
    TTreeListNode* n = pending.back();
    pending.pop_back();
    // Each sibling group is sorted on its own, throughout the subtree. The stable sort keeps rows
    // with equal keys in their previous order in both directions, because descending uses c > 0
    // rather than negating the result.
    std::stable_sort(n->FChildren.begin(), n->FChildren.end(),
                     [column, ascending](const auto& a, const auto& b) {
                       const int c = CompareNatural(a->Value(column), b->Value(column));
                       return ascending ? c < 0 : c > 0;
                     });
    for (const auto& c : n->FChildren) pending.push_back(c.get());
  }
}

// Rows in display order: every top-level row, and the children only of expanded rows.
std::vector<TTreeListNode*> TTreeList::ShownNodes() const {
  std::vector<TTreeListNode*> out;
  std::vector<TTreeListNode*> pending;
  for (auto it = FRoot.FChildren.rbegin(); it != FRoot.FChildren.rend(); ++it)
    pending.push_back(it->get());
  while (!pending.empty()) {
    TTreeListNode* n = pending.back();
    pending.pop_back();
    out.push_back(n);
    if (n->FExpanded)
      for (auto it = n->FChildren.rbegin(); it != n->FChildren.rend(); ++it)
        pending.push_back(it->get());
  }
  return out;
}

// Follows child indexes down from the root: {1, 0} is the first child of the second top-level row.
// An index out of range, or an empty path, gives null.
TTreeListNode* TTreeList::NodeAt(const std::vector<int64_t>& APath) const {
  const TTreeListNode* n = &FRoot;
  for (const int64_t i : APath) {
    if (i < 0 || static_cast<size_t>(i) >= n->FChildren.size()) return nullptr;
    n = n->FChildren[static_cast<size_t>(i)].get();
  }
  return n == &FRoot ? nullptr : const_cast<TTreeListNode*>(n);
}

// The inverse of NodeAt, built from the node upward and then reversed. The root gives an empty
// path.
std::vector<int64_t> TTreeList::PathOf(const TTreeListNode* ANode) const {
  std::vector<int64_t> path;
  for (const TTreeListNode* n = ANode; n != nullptr && n->FParent != nullptr; n = n->FParent) {
    const auto& siblings = n->FParent->FChildren;
    const auto it =
        std::find_if(siblings.begin(), siblings.end(), [n](const auto& s) { return s.get() == n; });
    path.push_back(it - siblings.begin());
  }
  std::reverse(path.begin(), path.end());
  return path;
}

// With MultiSelect, Ctrl toggles the clicked row, and Shift replaces the selection with the shown
// range from the focused row to the clicked one, both ends included. In every case the clicked row
// becomes focused.
void TTreeList::PersonSelects(TTreeListNode* ANode, TShiftState AShift) {
  if (MultiSelect && (AShift & ssCtrl) != 0) {
    ANode->SetSelected(!ANode->FSelected);
  } else if (MultiSelect && (AShift & ssShift) != 0 && FFocused != nullptr) {
    const std::vector<TTreeListNode*> shown = ShownNodes();
    const auto from = std::find(shown.begin(), shown.end(), FFocused);
    const auto to = std::find(shown.begin(), shown.end(), ANode);
    // If either end is hidden under a collapsed parent, the click acts as a plain one.
    if (from == shown.end() || to == shown.end()) return PersonSelects(ANode, 0);
    // The range runs in display order whichever end was clicked first.
    const auto [first, last] = std::minmax(from, to);
    ClearSelection();
    for (auto it = first; it <= last; ++it) (*it)->SetSelected(true);
  } else {
    ClearSelection();
    ANode->SetSelected(true);
  }
  FFocused = ANode;
}

void TTreeList::KeyDown(uint16_t& AKey, TShiftState AShift) {
  TControl::KeyDown(AKey, AShift);
  // Read after the base handler, which may have changed the key.
  const uint16_t key = AKey;
  if (key == VK_UP || key == VK_DOWN) {
    const std::vector<TTreeListNode*> shown = ShownNodes();
    if (!shown.empty()) {
      auto it = std::find(shown.begin(), shown.end(), FFocused);
      // A focused row that is not shown, or no focus at all, starts at the first shown row. At
      // either end the focus stays where it is.
      if (it == shown.end())
        it = shown.begin();
      else if (key == VK_UP && it != shown.begin())
        --it;
      else if (key == VK_DOWN && it + 1 != shown.end())
        ++it;
      const std::vector<TTreeListNode*> before = Selections();
      // Only Shift is passed on, so arrows either extend a range or select one row, never toggle.
      PersonSelects(*it, AShift & ssShift);
      // The handler is called only when the selected rows, compared in order, actually changed.
      if (Selections() != before && OnSelectionChanged) OnSelectionChanged(this);
    }
  } else if ((key == VK_RIGHT || key == VK_LEFT) && FFocused != nullptr) {
    // Right expands a row only if it has children. Left, or Right on a leaf, collapses it.
    FFocused->SetExpanded(key == VK_RIGHT && !FFocused->FChildren.empty());
  }
  if (OnKeyUp) {
    // The handler gets its own copy, so a change it makes does not reach the caller's key.
    uint16_t released = key;
    OnKeyUp(this, released, AShift);
  }
}

void TTreeList::Describe(TDescription& d) {
  // Runs any pending sort first, so the rows are written in sorted order.
  if (FSortPending && FUpdating == 0) Sort(FRoot);
  TControl::Describe(d);
  d.Add("multiselect", MultiSelect);
  std::string bands = "[";
  for (size_t i = 0; i < FBands.size(); ++i) {
    TDescription b;
    b.Add("caption", FBands[i].Caption);
    bands += (i > 0 ? "," : "") + b.Text();
  }
  d.AddRaw("bands", bands + "]");

  std::string columns = "[";
  std::vector<const TTreeListColumn*> shown;
  // Key of everything that shapes a row's cells text: which columns are visible, and for image
  // columns each value together with its description.
  std::string layout;
  for (const auto& c : FColumns) {
    TDescription cd;
    cd.Add("index", c->Index);
    cd.Add("name", c->Name);
    cd.Add("caption", c->Caption);
    cd.Add("band", c->Band);
    cd.Add("width", c->Width);
    cd.Add("kind", KindName(c->Kind));
    cd.Add("visible", c->Visible);
    if (c->Editable) cd.Add("editable", true);
    if (c->Index == FSortColumn) cd.Add("sort", FSortAscending ? "ascending" : "descending");
    columns += (columns.size() > 1 ? "," : "") + cd.Text();
    if (c->Visible) {
      shown.push_back(c.get());
      layout += std::to_string(c->Index) + (c->Kind == TTreeColumnKind::Image ? "i" : "") + ";";
      if (c->Kind == TTreeColumnKind::Image)
        for (const TImageColumnItem& item : c->ImageItems)
          layout += TDescription::Quote(item.Value) + TDescription::Quote(item.Description);
    }
  }
  d.AddRaw("columns", columns + "]");
  // A new layout, or the very first one, bumps FLayout. This makes every row's cached cells text
  // stale at once, and leaves FLayout nonzero from then on.
  if (layout != FLayoutKey || FLayout == 0) {
    FLayoutKey = std::move(layout);
    ++FLayout;
  }

  // Rows are written straight into one text, keys and all: the largest lists are described
  // on every turn of a screen.
  std::string nodes = "[";
  // Reserves the previous result's size plus an eighth, so a list of about the same size rarely
  // reallocates.
  nodes.reserve(FLastNodesSize + FLastNodesSize / 8 + 16);
  std::vector<int64_t> path;
  // Depth first, with the path kept as the walk goes: (node, its index, its level).
  struct TStep {
    TTreeListNode* Node;
    int64_t Index;
    size_t Level;
  };
  std::vector<TStep> pending;
  // Pushed in reverse so that the rows are popped, and written, in display order.
  for (size_t i = FRoot.FChildren.size(); i-- > 0;)
    pending.push_back({FRoot.FChildren[i].get(), static_cast<int64_t>(i), 0});
  while (!pending.empty()) {
    const TStep step = pending.back();
    pending.pop_back();
    TTreeListNode* n = step.Node;
    // Cuts the path back to the parent's depth before adding this row's index. Going from [0, 1,
    // 3] to a level-1 row at index 2 gives [0, 2].
    path.resize(step.Level);
    path.push_back(step.Index);

    nodes += nodes.size() > 1 ? ",{\"path\":[" : "{\"path\":[";
    for (size_t i = 0; i < path.size(); ++i) {
      if (i > 0) nodes += ',';
      nodes += std::to_string(path[i]);
    }
    nodes += "],\"level\":";
    nodes += std::to_string(step.Level);
    // The cells text is rebuilt only when the layout or one of the row's values changed since the
    // row was last written.
    if (n->FCellsLayout != FLayout) {
      std::string& cells = n->FCellsText;
      cells = "[";
      for (const TTreeListColumn* c : shown) {
        const std::string& value = n->Value(c->Index);
        if (cells.size() > 1) cells += ',';
        if (c->Kind == TTreeColumnKind::Image) {
          const auto item =
              std::find_if(c->ImageItems.begin(), c->ImageItems.end(),
                           [&](const TImageColumnItem& i) { return i.Value == value; });
          // An image cell shows the description of its matching item, or the raw value if no item
          // matches.
          cells += TDescription::Quote(item != c->ImageItems.end() ? item->Description : value);
        } else {
          cells += TDescription::Quote(value);
        }
      }
      cells += ']';
      n->FCellsLayout = FLayout;
    }
    nodes += ",\"cells\":";
    nodes += n->FCellsText;
    if (!n->FChildren.empty()) {
      nodes += ",\"children\":";
      // Writes the child count and the expanded state only for rows that have children. The
      // children themselves follow only when the row is expanded.
      nodes += std::to_string(n->FChildren.size());
      nodes += n->FExpanded ? ",\"expanded\":true" : ",\"expanded\":false";
    }
    if (n->FSelected) nodes += ",\"selected\":true";
    if (n == FFocused) nodes += ",\"focused\":true";
    if (OnCustomDrawRow) {
      TTreeRowStyle style;
      OnCustomDrawRow(*n, style);
      if (style.Grey) nodes += ",\"grey\":true";
    }
    if (n->ImageIndex >= 0) {
      nodes += ",\"image\":";
      nodes += std::to_string(n->ImageIndex);
      if (Images != nullptr) {
        nodes += ",\"imagename\":";
        nodes += TDescription::Quote(Images->Description(n->ImageIndex));
      }
    }
    nodes += '}';
    if (n->FExpanded)
      for (size_t i = n->FChildren.size(); i-- > 0;)
        pending.push_back({n->FChildren[i].get(), static_cast<int64_t>(i), step.Level + 1});
  }
  nodes += ']';
  // Remembered for the reservation in the next call.
  FLastNodesSize = nodes.size();
  d.AddRaw("nodes", nodes);
}

bool TTreeList::Input(const TInputAction& a) {
  // Other actions, and a right click with no row path, go to TControl.
  if (a.Action != "select" && a.Action != "toggle" && a.Action != "check" && a.Action != "sort" &&
      !(a.Action == "right-click" && !a.Path.empty()))
    return TControl::Input(a);
  if (!CanFocus()) return false;
  if (a.Action == "sort") {
    if (!AutoSort || Column(static_cast<int32_t>(a.Index)) == nullptr) return false;
    const auto column = static_cast<int32_t>(a.Index);
    // Clicking the current sort column flips the direction, and any other column sorts ascending.
    SortBy(column, column == FSortColumn ? !FSortAscending : true);
    return true;
  }
  TTreeListNode* node = NodeAt(a.Path);
  if (node == nullptr) return false;
  if (a.Action == "toggle") {
    // Only rows with children can be expanded or collapsed.
    if (node->FChildren.empty()) return false;
    node->SetExpanded(!node->FExpanded);
    return true;
  }
  if (a.Action == "check") {
    TTreeListColumn* column = Column(static_cast<int32_t>(a.Index));
    if (column == nullptr || column->Kind != TTreeColumnKind::Check || !column->Editable)
      return false;
    const std::string& value = node->Value(column->Index);
    if (value != kCheckTrue && value != kCheckFalse) return false;  // "None" is greyed
    if (OnEditing && !OnEditing(*node, *column)) return false;
    // Toggles between the two check values. OnEditing can veto first, and OnEdited runs after the
    // value is stored.
    node->SetValue(column->Index, std::string(value == kCheckTrue ? kCheckFalse : kCheckTrue));
    if (OnEdited) OnEdited(*node, *column);
    return true;
  }
  // A click on a row, or a right click that first selects the row it is on.
  const std::vector<TTreeListNode*> before = Selections();
  // A right click on a row that is already selected keeps the whole selection, so a menu can act
  // on all selected rows.
  if (a.Action == "select" || !node->FSelected) PersonSelects(node, a.Shift);
  if (Selections() != before && OnSelectionChanged) OnSelectionChanged(this);
  if (a.Action == "right-click") {
    MouseDown(mbRight, a.Shift, static_cast<int>(a.X), static_cast<int>(a.Y));
  } else {
    MouseDown(mbLeft, a.Shift, static_cast<int>(a.X), static_cast<int>(a.Y));
    // Only the left click is followed by a mouse-up event.
    if (OnMouseUp) OnMouseUp(this, mbLeft, a.Shift, static_cast<int>(a.X), static_cast<int>(a.Y));
  }
  return true;
}

}  // namespace morvel
