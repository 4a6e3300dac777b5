// The control library: layout by Align and Anchors, forms built from resources, what the
// controls describe and the input they take through their windows, focus order, menus, modal
// forms and the lifetime of windows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sdk/Controls.h"
#include "sdk/FormResource.h"
#include "sdk/InstrumentControls.h"

namespace morvel::testing {
namespace {

using nlohmann::json;

// Parses the JSON text that DescribeWindow returns for the control's window, so each test can read
// a described field by its key.
json Describe(TControl* c) {
  return json::parse(DescribeWindow(c->Handle()));
}

// Fixture that records the process's window count before each test and checks in TearDown that the
// count is back to it once the form is destroyed.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override { windows = MorvelWindowCount(); }
  void TearDown() override {
    // The form is destroyed before the count is taken, so any window it or its children made and
    // did not remove shows up as a difference.
    form.reset();
    EXPECT_EQ(MorvelWindowCount(), windows) << "every window of the form went with it";
  }
  // Each test gets a new form; tests that need a second form make their own local one.
  std::unique_ptr<TForm> form = std::make_unique<TForm>();
  size_t windows = 0;
};

TEST_F(Controls, AlignedChildrenShareTheClientAreaAndAnchorsFollowAResize) {
  form->SetClientSize(400, 300);
  auto* top = form->Add<TPanel>();
  top->SetBounds(0, 0, 10, 40);
  top->SetAlign(alTop);
  auto* bottom = form->Add<TPanel>();
  bottom->SetBounds(0, 0, 10, 30);
  bottom->SetAlign(alBottom);
  auto* left = form->Add<TPanel>();
  left->SetBounds(0, 0, 50, 10);
  left->SetAlign(alLeft);
  auto* client = form->Add<TPanel>();
  client->SetAlign(alClient);
  auto* corner = client->Add<TButton>();
  corner->SetBounds(250, 180, 60, 20);
  corner->SetAnchors(akRight | akBottom);
  auto* stretched = client->Add<TEdit>();
  stretched->SetBounds(10, 10, 320, 20);
  stretched->SetAnchors(akLeft | akTop | akRight);

  const auto bounds = [](TControl* c) {
    return std::vector<int>{c->Left(), c->Top(), c->Width(), c->Height()};
  };
  // Worked: top keeps its height 40 at full width 400; bottom keeps 30 and sits at 300-30=270;
  // left keeps width 50 and fills the height between them, 300-40-30=230 from y 40; client takes
  // the rest, x 50 and width 400-50=350. The widths and heights given to SetBounds on the aligned
  // sides are replaced.
  EXPECT_EQ(bounds(top), (std::vector<int>{0, 0, 400, 40}));
  EXPECT_EQ(bounds(bottom), (std::vector<int>{0, 270, 400, 30}));
  EXPECT_EQ(bounds(left), (std::vector<int>{0, 40, 50, 230}));
  EXPECT_EQ(bounds(client), (std::vector<int>{50, 40, 350, 230}));

  form->SetClientSize(500, 400);
  // After the form grows by 100 each way, client is 500-50=450 by 400-40-30=330.
  EXPECT_EQ(bounds(client), (std::vector<int>{50, 40, 450, 330}));
  // Worked: corner's right gap was 350-(250+60)=40 and its bottom gap 230-(180+20)=30, so in the
  // 450 by 330 client it moves to 450-40-60=350 and 330-30-20=280.
  EXPECT_EQ(bounds(corner), (std::vector<int>{350, 280, 60, 20})) << "keeps right and bottom";
  // Worked: stretched's right gap was 350-(10+320)=20, so its width becomes 450-10-20=420 while
  // left and top stay at 10.
  EXPECT_EQ(bounds(stretched), (std::vector<int>{10, 10, 420, 20})) << "grows with the width";

  // The model follows a window that is moved from outside, and so do the anchors.
  MoveWindow(form->Handle(), 0, 0, 400, 300, 1);
  // Resizing the window from outside back to 400 by 300 puts corner back at its first place.
  EXPECT_EQ(bounds(corner), (std::vector<int>{250, 180, 60, 20}));

  // Width -10 is expected to become 0, and height 2^30 to end no larger than 2^24.
  form->SetBounds(-5, 7, -10, 1 << 30);
  EXPECT_EQ(form->Width(), 0) << "a negative size is none";
  EXPECT_LE(form->Height(), 1 << 24) << "a huge one is held";
  // Left is 5 below 2^24, so the right edge passes 2^24; the test expects the width of 100 to stay
  // rather than be cut at that edge.
  form->SetBounds((1 << 24) - 5, 0, 100, 50);
  EXPECT_EQ(form->Width(), 100) << "the window keeps the size at the edge of the coordinates";
}

TEST_F(Controls, AFormResourceBuildsTheFormAndRefusesWhatItCannotBuild) {
  std::vector<std::string> clicks;
  // Binds the name ButtonClick, which a resource entry can give as its click event; the handler
  // records the Name of the control that fired it.
  form->RegisterEvent("ButtonClick", [&](TControl* c) { clicks.push_back(c->Name); });
  // Button_A and CheckBox_LED name Panel_Main as their parent, and Panel_Main is listed before
  // them. The trailing name and value pairs set properties from text, such as Enabled False and
  // PortNumber -1.
  const TFormResource resource{"Test Form",
                               300,
                               120,
                               bsDialog,
                               {},
                               {
                                   {"TInstrumentBackgroundPanel",
                                    "Panel_Main",
                                    "",
                                    "",
                                    0,
                                    0,
                                    300,
                                    97,
                                    alTop,
                                    kDefaultAnchors,
                                    -1,
                                    nullptr,
                                    nullptr,
                                    {{"Title", "Test Controller"}, {"PortNumber", "-1"}}},
                                   {"TInstrumentButton", "Button_A", "Panel_Main", "Compile && Go",
                                    10, 40, 90, 17, alNone, kDefaultAnchors, 1, "ButtonClick"},
                                   {"TInstrumentCheckBox",
                                    "CheckBox_LED",
                                    "Panel_Main",
                                    "",
                                    120,
                                    40,
                                    15,
                                    17,
                                    alNone,
                                    kDefaultAnchors,
                                    -1,
                                    nullptr,
                                    nullptr,
                                    {{"GlyphColor", "green"}, {"Enabled", "False"}}},
                               }};
  LoadFormResource(*form, resource);
  EXPECT_EQ(form->Caption(), "Test Form");
  EXPECT_EQ(form->BorderStyle, bsDialog);
  // The lookup key is lowercase while the control is named Button_A, so FindChild matches names
  // without regard to case.
  auto* button = dynamic_cast<TInstrumentButton*>(form->FindChild("button_a"));
  ASSERT_NE(button, nullptr);
  // The doubled ampersand in the resource caption becomes a single literal ampersand.
  EXPECT_EQ(button->Caption(), "Compile & Go");
  EXPECT_EQ(button->Parent(), form->FindChild("Panel_Main"));
  button->Click();
  // The recorded name is the one the resource declared, not the lowercase key used to find it.
  EXPECT_EQ(clicks, std::vector<std::string>{"Button_A"});

  // Each entry pairs a control the loader must refuse with text that its error message has to
  // contain.
  const struct {
    TResourceControl control;
    const char* says;
  } bad[] = {
      {{"TNoSuchControl", "X", "", "", 0, 0, 1, 1}, "unknown kind"},
      {{"TButton", "Y", "Later", "", 0, 0, 1, 1}, "is not declared before it"},
      {{"TButton",
        "Z",
        "",
        "",
        0,
        0,
        1,
        1,
        alNone,
        kDefaultAnchors,
        -1,
        nullptr,
        nullptr,
        {{"Colour", "red"}}},
       "has no property Colour"},
      {{"TButton", "W", "", "", 0, 0, 1, 1, alNone, kDefaultAnchors, -1, "Missing"},
       "no event Missing"},
  };
  // Each case loads into its own local form, destroyed at the end of the iteration. Reaching
  // ADD_FAILURE means no TFormResourceError was thrown.
  for (const auto& b : bad) {
    TForm other;
    try {
      LoadFormResource(other, TFormResource{"", 10, 10, bsNone, {}, {b.control}});
      ADD_FAILURE() << b.says;
    } catch (const TFormResourceError& e) {
      // Matched as a substring, so the message may hold more than the expected words.
      EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
    }
  }
}

// A splitter is aligned left by default: loaded from a resource it keeps the resource's
// height, so the panels it splits keep theirs.
TEST_F(Controls, AResourceSplitterKeepsItsSizeAndLeavesTheClientItsSpace) {
  // Worked: in the 715-high resource Top and Bottom take 30 each, Split takes 3 at y 682, and Pins
  // the remaining 652. After the resize Pins must be the client height less 30+30+3=63, which
  // holds only if Split keeps its height of 3.
  const TFormResource resource{"",
                               1047,
                               715,
                               bsNone,
                               {},
                               {{"TPanel", "Top", "", "", 0, 0, 1047, 30, alTop},
                                {"TPanel", "Bottom", "", "", 0, 685, 1047, 30, alBottom},
                                {"TSplitter", "Split", "", "", 0, 682, 1047, 3, alBottom},
                                {"TPanel", "Pins", "", "", 0, 30, 1047, 652, alClient}}};
  LoadFormResource(*form, resource);
  form->SetBounds(0, 0, 1200, 697);
  EXPECT_EQ(form->FindChild("Split")->Height(), 3);
  EXPECT_EQ(form->FindChild("Pins")->Height(), form->ClientHeight() - 63);
}

TEST_F(Controls, ControlsDescribeThemselvesAndTakeAPersonsInput) {
  form->SetCaption("Input");
  auto* panel = form->Add<TInstrumentBackgroundPanel>();
  panel->Title = "Discrete Device Controller";
  panel->JTAGNumber = 0;
  int clicks = 0;
  auto* button = panel->Add<TButton>();
  button->SetCaption("Reset");
  button->OnClick = [&](TControl*) { ++clicks; };
  auto* lamp = panel->Add<TInstrumentCheckBox>();
  lamp->GlyphColor = "green";
  lamp->SetEnabled(false);
  auto* edit = form->Add<TEdit>();
  auto* combo = form->Add<TComboBox>();
  combo->Items = {"A", "B"};
  auto* pages = form->Add<TPageControl>();
  pages->AddPage("First");
  pages->AddPage("Second");
  form->Show();

  EXPECT_EQ(Describe(panel)["title"], "Discrete Device Controller");
  // JTAGNumber 0 is described under the key jtag with the number 0.
  EXPECT_EQ(Describe(panel)["jtag"], 0);
  EXPECT_EQ(Describe(button)["role"], "button");
  EXPECT_EQ(Describe(button)["caption"], "Reset");

  // SendInput takes a JSON action and returns whether the control accepted it. A click runs
  // OnClick once, and a BM_CLICK message reaches the same handler.
  EXPECT_TRUE(SendInput(button->Handle(), R"({"action":"click"})"));
  EXPECT_EQ(clicks, 1);
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 2);
  button->SetEnabled(false);
  // Once the button is disabled the click is refused and the count stays at 2.
  EXPECT_FALSE(SendInput(button->Handle(), R"({"action":"click"})")) << "a disabled button";
  EXPECT_EQ(clicks, 2);

  // Setting Checked from code works on the disabled lamp, while the same change sent as input is
  // refused and the lamp stays lit.
  lamp->SetChecked(true);
  EXPECT_EQ(Describe(lamp)["lit"], true);
  EXPECT_EQ(Describe(lamp)["glyph"], "green");
  EXPECT_FALSE(SendInput(lamp->Handle(), R"({"action":"check","checked":false})"))
      << "the user cannot change a disabled lamp";
  EXPECT_TRUE(lamp->Checked());

  // The pipe and the escaped quotes reach Text unchanged after JSON decoding.
  EXPECT_TRUE(SendInput(edit->Handle(), R"({"action":"text","text":"5SGX|\"q\""})"));
  EXPECT_EQ(edit->Text(), "5SGX|\"q\"");
  EXPECT_TRUE(SendInput(combo->Handle(), R"({"action":"select","index":1})"));
  EXPECT_EQ(Describe(combo)["index"], 1);
  // Index 7 is outside the two items, so the selection is refused.
  EXPECT_FALSE(SendInput(combo->Handle(), R"({"action":"select","index":7})"));
  EXPECT_TRUE(SendInput(pages->Handle(), R"({"action":"select","index":1})"));
  EXPECT_EQ(Describe(pages)["active"], 1);
  // Selecting page 1 hides page 0.
  EXPECT_FALSE(pages->Pages()[0]->Visible());
  // The payloads are empty text, text that is not JSON, a JSON array, an object with no action,
  // and an action that is not a string; each one is refused.
  for (const char* junk : {"", "not json", "[1,2]", R"({"no":"action"})", R"({"action":7})"})
    EXPECT_FALSE(SendInput(edit->Handle(), junk)) << junk;
}

TEST_F(Controls, TabOrderDecidesWhichControlTakesTheFocusFirst) {
  auto* a = form->Add<TButton>();
  auto* b = form->Add<TButton>();
  auto* hidden = form->Add<TButton>();
  hidden->SetVisible(false);
  a->SetTabOrder(2);
  b->SetTabOrder(1);
  hidden->SetTabOrder(0);
  form->Add<TLabel>();  // no tab stop
  form->Show();
  // The hidden button is passed over despite its tab order 0, and the label takes no focus, so b
  // with order 1 wins over a with order 2.
  EXPECT_TRUE(form->SelectFirst());
  EXPECT_TRUE(b->Focused());
  EXPECT_EQ(form->ActiveControl, b);
  TForm empty;
  // A form without controls has nothing to focus, so SelectFirst returns false.
  EXPECT_FALSE(empty.SelectFirst());
}

TEST_F(Controls, PopupMenusShowAsWindowsAndRunThePickedItem) {
  std::vector<std::string> picked;
  TPopupMenu menu;
  // Items.Add returns the new item. With AutoCheck set, picking the item toggles its Checked.
  TMenuItem* live = menu.Items.Add("Live Update", [&](TControl*) { picked.push_back("live"); });
  live->AutoCheck = true;
  // The caption "-" makes a separator, which still takes an index, here 1.
  menu.Items.Add("-");
  TMenuItem* view = menu.Items.Add("View");
  view->Add("By Name", [&](TControl*) { picked.push_back("by name"); });
  TMenuItem* off = menu.Items.Add("Off");
  off->Enabled = false;
  auto* panel = form->Add<TPanel>();
  panel->PopupMenu = &menu;
  form->Show();

  // Right-clicking the panel opens its PopupMenu as a window of its own, whose description lists
  // all four top-level items.
  EXPECT_TRUE(SendInput(panel->Handle(), R"({"action":"right-click","x":3,"y":4})"));
  ASSERT_TRUE(menu.Showing());
  const json items = json::parse(DescribeWindow(menu.Handle()))["items"];
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2]["items"][0]["caption"], "By Name");
  // Path [2,0] is View, then By Name; picking it runs that handler and closes the menu.
  EXPECT_TRUE(SendInput(menu.Handle(), R"({"action":"select","path":[2,0]})"));
  EXPECT_FALSE(menu.Showing());
  // Pick refuses the disabled Off, the separator, the View sub-menu itself and index 9 past the
  // end; none of them adds to picked.
  EXPECT_FALSE(menu.Pick({3})) << "a disabled item";
  EXPECT_FALSE(menu.Pick({1})) << "a separator";
  EXPECT_FALSE(menu.Pick({2})) << "a sub-menu is no command";
  EXPECT_FALSE(menu.Pick({9}));
  // Picking Live Update runs its handler and, through AutoCheck, checks it. picked then shows both
  // handlers in the order they ran.
  EXPECT_TRUE(menu.Pick({0}));
  EXPECT_TRUE(live->Checked);
  EXPECT_EQ(picked, (std::vector<std::string>{"by name", "live"}));
}

TEST_F(Controls, ReleasedFormsGoOnALaterLoopTurnAndModalFormsEnd) {
  // Made with new and never deleted here; Release leaves its destruction to the message loop.
  auto* released = new TForm();
  released->Show();
  const HWND handle = released->Handle();
  released->Release();
  // Release does not destroy at once, so the handle is still a window right after the call.
  EXPECT_TRUE(IsWindow(handle)) << "not before the loop turns";
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0) DispatchMessageW(&msg);
  // Once every queued message is dispatched, the window is gone.
  EXPECT_FALSE(IsWindow(handle));

  auto* ok = form->Add<TButton>();
  ok->ModalResult = mrOk;
  // HandleNeeded creates the windows so ok has a handle to post to; the posted BM_CLICK waits in
  // the queue until the loop inside ShowModal dispatches it.
  form->HandleNeeded();
  PostMessageW(ok->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form->ShowModal(), mrOk) << "a button with a modal result ends the form";
  EXPECT_FALSE(form->Visible());
  // Nothing is posted this time, and the test expects ShowModal to return mrCancel.
  EXPECT_EQ(form->ShowModal(), mrCancel) << "with nothing to answer it, a dialog ends cancelled";
}

}  // namespace
}  // namespace morvel::testing
