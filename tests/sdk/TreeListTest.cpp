// The tree list: what it describes (bands, columns, the rows that show with their cells and
// marks), a person's selection, checks, sorting and keys through its window, and the update
// bracket.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdk/TreeList.h"

namespace morvel::testing {
namespace {

using nlohmann::json;

class TreeList : public ::testing::Test {
 protected:
  void SetUp() override {
    list = form.Add<TTreeList>();
    list->Name = "Pins";
    list->AddBand("Device");
    list->AddBand("Value");
    list->AddColumn({.Name = "Name", .Caption = "Pin Name"});
    list->AddColumn({.Name = "Hidden", .Caption = "Bank", .Visible = false});
    list->AddColumn(
        {.Name = "Live", .Caption = "Live", .Kind = TTreeColumnKind::Check, .Editable = true});
    list->AddColumn({.Name = "Value",
                     .Band = 1,
                     .Kind = TTreeColumnKind::Image,
                     .ImageItems = {{"0", 0, "0"}, {"1", 1, "1"}, {"2", 2, "Toggling"}}});
    for (const char* name : {"A10", "a2", "B1"}) {
      TTreeListNode* pin = list->AddNode();
      pin->SetValue(0, name);
      pin->SetValue(2, "True");
      pin->ImageIndex = kImagePin;
      TTreeListNode* cell = pin->AddChild();
      cell->SetValue(0, std::string("Cell of ") + name);
      cell->SetValue(2, "None");
    }
    list->Images = &SharedImageList();
    form.Show();
  }

  json Describe() { return json::parse(DescribeWindow(list->Handle())); }
  bool Send(const json& action) { return SendInput(list->Handle(), action.dump()); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& n : list->Nodes()) names.push_back(n->Value(0));
    return names;
  }

  TForm form;
  TTreeList* list = nullptr;
};

TEST_F(TreeList, DescribesBandsColumnsAndOnlyTheRowsThatShow) {
  list->Item(1)->SetValue(3, "2");
  list->Item(1)->SetExpanded(true);
  list->OnCustomDrawRow = [](const TTreeListNode& n, TTreeRowStyle& s) {
    s.Grey = n.Value(2) == "False";
  };
  list->Item(2)->SetValue(2, "False");

  const json d = Describe();
  EXPECT_EQ(d["role"], "treelist");
  EXPECT_EQ(d["bands"][1]["caption"], "Value");
  EXPECT_EQ(d["columns"][1]["visible"], false);
  EXPECT_EQ(d["columns"][2]["kind"], "check");
  ASSERT_EQ(d["nodes"].size(), 4u) << "the collapsed rows' cells do not show";
  EXPECT_EQ(d["nodes"][1]["cells"], json({"a2", "True", "Toggling"}))
      << "cells of the visible columns, an image cell as its description";
  EXPECT_EQ(d["nodes"][1]["expanded"], true);
  EXPECT_EQ(d["nodes"][1]["imagename"], "pin");
  EXPECT_EQ(d["nodes"][2]["path"], json({1, 0}));
  EXPECT_EQ(d["nodes"][2]["level"], 1);
  EXPECT_EQ(list->Item(1)->Parent(), nullptr) << "a top-level row has no parent row";
  EXPECT_EQ(list->Item(1)->Item(0)->Parent(), list->Item(1));
  EXPECT_EQ(d["nodes"][2]["cells"][1], "None");
  EXPECT_EQ(d["nodes"][3]["grey"], true);
  EXPECT_FALSE(d["nodes"][0].contains("grey"));

  // Described again after a value, the shown columns and an image's text changed (rows keep
  // their described cells between describes).
  list->Item(0)->SetValue(3, "1");
  list->ColumnByName("Hidden")->Visible = true;
  list->ColumnByName("Value")->ImageItems[2].Description = "Moving";
  list->Item(1)->SetValue(1, "3A");
  const json again = Describe();
  EXPECT_EQ(again["nodes"][0]["cells"], json({"A10", "", "True", "1"}));
  EXPECT_EQ(again["nodes"][1]["cells"], json({"a2", "3A", "True", "Moving"}));
}

TEST_F(TreeList, APersonSelectsWithCtrlAndShiftAndOnlyAPersonsChangeIsAnEvent) {
  std::vector<std::string> events;
  list->OnSelectionChanged = [&](TControl*) { events.push_back("changed"); };
  list->OnMouseUp = [&](TControl*, TMouseButton, TShiftState, int, int) { events.push_back("up"); };

  list->Item(0)->SetSelected(true);
  EXPECT_TRUE(events.empty()) << "selection by the program fires nothing";

  ASSERT_TRUE(Send({{"action", "select"}, {"path", {2}}}));
  EXPECT_EQ(events, (std::vector<std::string>{"changed", "up"}));
  EXPECT_EQ(list->Selections(), (std::vector<TTreeListNode*>{list->Item(2)}));
  ASSERT_TRUE(Send({{"action", "select"}, {"path", {0}}, {"shift", {"shift"}}}));
  EXPECT_EQ(list->SelectionCount(), 3u) << "the range from the focused row";
  ASSERT_TRUE(Send({{"action", "select"}, {"path", {1}}, {"shift", {"ctrl"}}}));
  EXPECT_EQ(list->Selections(), (std::vector<TTreeListNode*>{list->Item(0), list->Item(2)}));
  EXPECT_EQ(list->FocusedNode(), list->Item(1));

  events.clear();
  ASSERT_TRUE(Send({{"action", "select"}, {"path", {1}}, {"shift", {"ctrl"}}}));
  ASSERT_TRUE(Send({{"action", "select"}, {"path", {1}}}));
  ASSERT_TRUE(Send({{"action", "select"}, {"path", {1}}}));
  EXPECT_EQ(events, (std::vector<std::string>{"changed", "up", "changed", "up", "up"}))
      << "a click that changes nothing is no selection change";
  EXPECT_FALSE(Send({{"action", "select"}, {"path", {7}}}));
  EXPECT_FALSE(Send({{"action", "select"}, {"path", json::array()}}));

  // Rows that go take their selection and focus with them.
  list->Item(1)->AddChild()->SetSelected(true);
  list->Clear();
  EXPECT_EQ(list->SelectionCount(), 0u);
  EXPECT_EQ(list->FocusedNode(), nullptr);
}

TEST_F(TreeList, ARightClickSelectsTheRowItIsOnAndOpensTheMenu) {
  TPopupMenu menu;
  menu.Items.Add("Enable Selected");
  list->PopupMenu = &menu;
  size_t selectedAtPress = 0;
  list->OnMouseDown = [&](TControl*, TMouseButton button, TShiftState, int, int) {
    if (button == mbRight) selectedAtPress = list->SelectionCount();
  };
  list->Item(0)->SetSelected(true);
  list->Item(1)->SetSelected(true);

  ASSERT_TRUE(Send({{"action", "right-click"}, {"path", {1}}, {"x", 5}, {"y", 6}}));
  EXPECT_EQ(selectedAtPress, 2u) << "a selected row keeps the selection";
  EXPECT_TRUE(menu.Showing());
  menu.Close();
  ASSERT_TRUE(Send({{"action", "right-click"}, {"path", {2}}}));
  EXPECT_EQ(selectedAtPress, 1u);
  EXPECT_TRUE(list->Item(2)->Selected());
}

TEST_F(TreeList, OnlyAnEditableCheckCellThatIsNotGreyedTakesAPersonsCheck) {
  std::vector<std::string> edited;
  list->OnEdited = [&](TTreeListNode& n, TTreeListColumn& c) {
    edited.push_back(n.Value(0) + "=" + n.Value(c.Index));
  };
  list->Item(0)->SetExpanded(true);

  EXPECT_TRUE(Send({{"action", "check"}, {"path", {0}}, {"index", 2}}));
  EXPECT_TRUE(Send({{"action", "check"}, {"path", {0}}, {"index", 2}}));
  EXPECT_FALSE(Send({{"action", "check"}, {"path", {0, 0}}, {"index", 2}})) << "None is greyed";
  EXPECT_FALSE(Send({{"action", "check"}, {"path", {0}}, {"index", 0}})) << "a text column";
  list->OnEditing = [](TTreeListNode&, TTreeListColumn&) { return false; };
  EXPECT_FALSE(Send({{"action", "check"}, {"path", {1}}, {"index", 2}}));
  EXPECT_EQ(edited, (std::vector<std::string>{"A10=False", "A10=True"}));
  EXPECT_EQ(list->Item(1)->Value(2), "True");
}

TEST_F(TreeList, AHeaderClickSortsEveryLevelAsAPersonReadsAndTheBracketSortsOnce) {
  ASSERT_TRUE(Send({{"action", "sort"}, {"index", 0}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a2", "A10", "B1"}));
  ASSERT_TRUE(Send({{"action", "sort"}, {"index", 0}}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"B1", "A10", "a2"}));
  EXPECT_EQ(Describe()["columns"][0]["sort"], "descending");
  EXPECT_FALSE(Send({{"action", "sort"}, {"index", 9}}));

  list->SortBy(0, true);
  list->BeginUpdate();
  TTreeListNode* late = list->AddNode();
  late->SetValue(0, "A1");
  EXPECT_EQ(list->Item(3), late) << "not sorted inside the bracket";
  list->EndUpdate();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A1", "a2", "A10", "B1"}));
}

TEST_F(TreeList, ArrowKeysMoveTheSelectionAndExpandAndTheReleaseFollows) {
  int changes = 0;
  std::vector<uint16_t> released;
  list->OnSelectionChanged = [&](TControl*) { ++changes; };
  list->OnKeyUp = [&](TControl*, uint16_t& key, TShiftState) { released.push_back(key); };
  list->Item(0)->SetSelected(true);
  list->SetFocusedNode(list->Item(0));

  ASSERT_TRUE(Send({{"action", "key"}, {"key", VK_RIGHT}}));
  EXPECT_TRUE(list->Item(0)->Expanded());
  ASSERT_TRUE(Send({{"action", "key"}, {"key", VK_DOWN}}));
  EXPECT_EQ(list->FocusedNode(), list->Item(0)->Item(0)) << "into the expanded row";
  ASSERT_TRUE(Send({{"action", "key"}, {"key", VK_UP}}));
  ASSERT_TRUE(Send({{"action", "key"}, {"key", VK_UP}}));
  EXPECT_EQ(list->Selections(), (std::vector<TTreeListNode*>{list->Item(0)}));
  EXPECT_EQ(changes, 2) << "the last key met the top and changed nothing";
  EXPECT_EQ(released, (std::vector<uint16_t>{VK_RIGHT, VK_DOWN, VK_UP, VK_UP}));
}

TEST(TreeListOrder, ComparesDigitRunsByValueAndLettersWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  for (const Case& c : std::vector<Case>{{"A2", "A10", -1},
                                         {"a10", "A10", 0},
                                         {"P007", "P7", 0},
                                         {"P8", "P07", 1},
                                         {"AB", "A", 1},
                                         {"", "A", -1},
                                         {"99999999999999999999", "100000000000000000000", -1}})
    EXPECT_EQ(CompareNatural(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace morvel::testing
