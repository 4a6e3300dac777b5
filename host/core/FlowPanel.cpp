// The host's flow, messages and output panels and its status bar.
#include "core/FlowPanel.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/HostObjects.h"
#include "core/HostWindows.h"
#include "sdk/Controls.h"
#include "sdk/ExternalForms.h"
#include "sdk/FlowDispIds.h"
#include "sdk/FlowTypes.h"
#include "sdk/FormResource.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Strings.h"
#include "sdk/TreeList.h"

namespace morvel::host {

namespace {

// The status bar's progress: a caption and how far, drawn as a bar by the screens.
class THostProgressBar : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "THostProgressBar"; }
  const char* Role() const override { return "progress"; }
  // A negative percent hides the bar and clears its caption; otherwise the caption gets the
  // percent added, so 42 with "Building" reads "Building 42%".
  void SetProgress(int32_t percent, const std::string& caption) {
    FPercent = percent;
    SetCaption(percent < 0 ? std::string() : caption + " " + std::to_string(percent) + "%");
    SetVisible(percent >= 0);
  }
  // The screens draw the bar from these two values: the position, with a fixed maximum of 100.
  void Describe(TDescription& d) override {
    TControl::Describe(d);
    d.Add("position", FPercent);
    d.Add("max", int32_t{100});
  }

 private:
  // -1 means no progress is shown, matching the hidden state that SetProgress sets for any
  // negative value.
  int32_t FPercent = -1;
};

// Registered during static initialisation so that LoadFormResource can build the
// "THostProgressBar" entry of kStatusForm; the constructor names the flag only to mark it used.
const bool kProgressRegistered = [] {
  RegisterControlKind("THostProgressBar",
                      [](TControl& parent) { return parent.Add<THostProgressBar>(); });
  return true;
}();

// The flow form's children are laid out for this size: 8 + 544 + 8 = 560 across.
constexpr int32_t kFlowPanelWidth = 560;
constexpr int32_t kFlowPanelHeight = 640;
constexpr int32_t kBottomPanelWidth = 680;
constexpr int32_t kBottomPanelHeight = 190;

// The click names of the three buttons must match the names BuildFlowPanel registers. List_Run is
// anchored at top and bottom so it takes up any change in the panel's height, while the rows below
// it are anchored to the bottom and move with it.
const TFormResource kFlowForm{
    "Flows",
    kFlowPanelWidth,
    kFlowPanelHeight,
    bsNone,
    {},
    {
        {"TLabel", "Label_Project", "", "No FPGA project", 8, 6, 544, 17, alNone,
         akLeft | akTop | akRight},
        {"TTreeList", "List_Stages", "", "", 8, 26, 544, 170, alNone, akLeft | akTop | akRight, 0},
        {"TButton", "Button_Run", "", "&Run", 8, 202, 90, 25, alNone, kDefaultAnchors, 1,
         "Button_RunClick"},
        {"TButton", "Button_Options", "", "&Options...", 104, 202, 90, 25, alNone, kDefaultAnchors,
         2, "Button_OptionsClick"},
        {"TButton", "Button_Stop", "", "&Stop", 200, 202, 90, 25, alNone, kDefaultAnchors, 3,
         "Button_StopClick"},
        {"TLabel", "Label_Run", "", "No run yet", 8, 236, 544, 17, alNone,
         akLeft | akTop | akRight},
        {"TTreeList", "List_Run", "", "", 8, 256, 544, 228, alNone,
         akLeft | akTop | akRight | akBottom, 4},
        {"TLabel", "Label_Counts", "", "", 8, 490, 544, 17, alNone, akLeft | akRight | akBottom},
        {"TTreeList", "List_Summary", "", "", 8, 510, 544, 100, alNone, akLeft | akRight | akBottom,
         5},
        {"TLabel", "Label_Result", "", "", 8, 616, 544, 17, alNone, akLeft | akRight | akBottom},
    }};

// A single list with zero bounds, sized by alClient to fill the panel.
const TFormResource kMessagesForm{"Messages",
                                  kBottomPanelWidth,
                                  kBottomPanelHeight,
                                  bsNone,
                                  {},
                                  {{"TTreeList", "List_Messages", "", "", 0, 0, 0, 0, alClient}}};

// A read-only memo that fills the panel; TakeMessagesAndLines replaces its whole text from
// FOutputLines.
const TFormResource kOutputForm{"Output",
                                kBottomPanelWidth,
                                kBottomPanelHeight,
                                bsNone,
                                {},
                                {{"TMemo",
                                  "Memo_Output",
                                  "",
                                  "",
                                  0,
                                  0,
                                  0,
                                  0,
                                  alClient,
                                  kDefaultAnchors,
                                  -1,
                                  nullptr,
                                  nullptr,
                                  {{"ReadOnly", "True"}}}}};

// Loaded 1920 wide, but Refresh resizes the form to the status bar's client width. The progress
// bar is anchored right, so it stays at the right edge while the pane label stretches.
const TFormResource kStatusForm{
    "Status",
    1920,
    kStatusBarHeight,
    bsNone,
    {},
    {
        {"TLabel", "Label_Panes", "", "", 6, 4, 1680, 16, alNone, akLeft | akTop | akRight},
        {"THostProgressBar", "Progress", "", "", 1710, 3, 200, 18, alNone, akTop | akRight},
    }};

// Values it does not know are shown with their number, for example "Unknown (7)".
std::string ResultWords(int32_t result) {
  switch (result) {
    case eFlowRun_DidNotRun: return "Did not run";
    case eFlowRun_Cancelled: return "Cancelled";
    case eFlowRun_Failure: return "Failure";
    case eFlowRun_Success: return "Success";
    default: return "Unknown (" + std::to_string(result) + ")";
  }
}

// eFlowState_None gives an empty text, so the State column stays blank for such stages.
std::string StateWords(int32_t state) {
  switch (state) {
    case eFlowState_UpToDate: return "Up to date";
    case eFlowState_OutOfDate: return "Out of date";
    case eFlowState_Missing: return "Missing";
    case eFlowState_None: return "";
    default: return "Unknown (" + std::to_string(state) + ")";
  }
}

// A message's text as the stage wrote its line: message texts travel in parameter strings,
// which trim them and carry a "|" as a broken bar.
std::string LineKey(const std::string& text) {
  // The two-byte sequence is replaced by one '|' and the second byte skipped: "a\xC2\xA6b "
  // becomes "a|b" after trimming. Near the end of the text compare takes the shorter remainder, so
  // it reads no further.
  std::string key;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\xC2\xA6") == 0) {
      key += '|';
      ++i;
    } else {
      key += text[i];
    }
  }
  return Trim(key);
}

// Names are compared without regard to case. Any other class, empty included, counts as info, and
// "[Locked File]" counts as a warning.
std::string KindOfClass(const std::string& messageClass) {
  if (SameText(messageClass, "ProcessFlowError")) return "error";
  if (SameText(messageClass, "ProcessFlowWarning") || SameText(messageClass, "[Locked File]"))
    return "warning";
  return "info";
}

// Plural(1, "error") gives "1 error"; Plural(0, "error") gives "0 errors".
std::string Plural(int count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The cast does not check the child's kind, so callers rely on the names and kinds given in the
// form resources above.
template <class T>
T* Child(TForm& form, const char* name) {
  return static_cast<T*>(form.FindChild(name));
}

// Drops entries from the front so the newest kMaxPanelLines remain; a list at or below the limit
// is left alone.
template <class T>
void KeepLast(std::vector<T>& list) {
  if (list.size() > kMaxPanelLines)
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kMaxPanelLines));
}

// Runs a call into a flow: what it raises is told in the messages panel, never lost.
template <class F>
void Guarded(HostState* state, const std::string& what, F&& call) {
  // Only std::exception is caught. With a null state the message is dropped, which the polling
  // calls use when a failed query should just leave default values.
  try {
    call();
  } catch (const std::exception& e) {
    if (state != nullptr) ReportHostMessage(*state, "Flow panel: " + what + ": " + e.what());
  }
}

}  // namespace

// The panels must exist before Refresh, which writes into their controls.
FlowPanels::FlowPanels(const HostStatePtr& state, HostWindows& windows)
    : FState(state), FWindows(windows) {
  (void)kProgressRegistered;
  BuildFlowPanel();
  BuildOtherPanels();
  // What came before the panels is in the output and messages panels, not in a run display.
  FSeenEvents = state->FlowEvents.size();
  // Progress commands issued before the panels existed are skipped as well, so the bar starts
  // hidden instead of replaying them.
  FSeenProgress = state->ProgressCommands.size();
  // Draws the current state once, including the status bar size and any messages and output lines
  // not yet taken.
  Refresh();
}

// Each view is undocked on its own, so one failure does not keep the others docked.
FlowPanels::~FlowPanels() {
  for (const DispatchPtr& view : FViews) {
    try {
      FWindows.Undock(view);
    } catch (const std::exception&) {
      // The windows go anyway: the host is closing.
    }
  }
  FViews.clear();
  FStatusForm.reset();
  // Clearing the stages drops their flow references; their Node pointers belonged to the stage
  // list, which went with its view.
  FStages.clear();
}

void FlowPanels::BuildFlowPanel() {
  // The view owns the form; it goes when the view is let go.
  auto* form = new TForm();
  // The true hands the form to the external form; from here the view alone decides its lifetime.
  const DispatchPtr view = DispatchOf(ComPtr<TExternalForm>(new TExternalForm(form, true)));
  TForm& f = *form;
  f.Name = "FlowPanel";
  // The handlers are registered before the resource is loaded, since its buttons refer to them by
  // name.
  f.RegisterEvent("Button_RunClick", [this](TControl*) { RunSelected(); });
  f.RegisterEvent("Button_OptionsClick", [this](TControl*) { OptionsOfSelected(); });
  f.RegisterEvent("Button_StopClick", [this](TControl*) { StopRun(); });
  LoadFormResource(f, kFlowForm);
  // These are non-owning pointers into the form, valid while its view is docked and held in
  // FViews.
  FProjectLabel = Child<TLabel>(f, "Label_Project");
  FStageList = Child<TTreeList>(f, "List_Stages");
  FRunButton = Child<TButton>(f, "Button_Run");
  FOptionsButton = Child<TButton>(f, "Button_Options");
  FStopButton = Child<TButton>(f, "Button_Stop");
  FRunLabel = Child<TLabel>(f, "Label_Run");
  FRunList = Child<TTreeList>(f, "List_Run");
  FCountsLabel = Child<TLabel>(f, "Label_Counts");
  FSummaryList = Child<TTreeList>(f, "List_Summary");
  FResultLabel = Child<TLabel>(f, "Label_Result");

  // One selection only: SelectedStage looks at just the first selected node. Without sorting, rows
  // keep the tree order AddStages gives them.
  FStageList->MultiSelect = false;
  FStageList->AutoSort = false;
  FStageList->AddBand("");
  FStageList->AddColumn({"Stage", "Stage", 0, 260});
  FStageList->AddColumn({"State", "State", 0, 120});
  FStageList->AddColumn({"LastResult", "Last Result", 0, 120});
  // A new selection can change whether Run and Options apply.
  FStageList->OnSelectionChanged = [this](TControl*) { UpdateButtons(); };

  FRunList->AutoSort = false;
  FRunList->AddBand("");
  FRunList->AddColumn({"Kind", "Kind", 0, 60});
  FRunList->AddColumn({"Text", "Text", 0, 480});
  // Plain tool output is the background against which errors and warnings stand out.
  FRunList->OnCustomDrawRow = [](const TTreeListNode& node, TTreeRowStyle& style) {
    // Only plain output lines have an empty Kind; stage, error, warning and info lines carry one.
    style.Grey = node.Value(0).empty();
  };

  FSummaryList->AutoSort = false;
  FSummaryList->AddBand("");
  FSummaryList->AddColumn({"Category", "Category", 0, 140});
  FSummaryList->AddColumn({"Item", "Item", 0, 220});
  FSummaryList->AddColumn({"Value", "Value", 0, 180});

  // The size is set before the panel is docked.
  FWindows.SetPanelSize("Flows", kFlowPanelWidth, kFlowPanelHeight);
  FWindows.Dock("Flows", view);
  FViews.push_back(view);
}

void FlowPanels::BuildOtherPanels() {
  auto* messages = new TForm();
  const DispatchPtr messagesView =
      DispatchOf(ComPtr<TExternalForm>(new TExternalForm(messages, true)));
  messages->Name = "MessagesPanel";
  LoadFormResource(*messages, kMessagesForm);
  FMessageList = Child<TTreeList>(*messages, "List_Messages");
  FMessageList->AutoSort = false;
  FMessageList->AddBand("");
  FMessageList->AddColumn({"Class", "Class", 0, 130});
  FMessageList->AddColumn({"Text", "Text", 0, 380});
  FMessageList->AddColumn({"Source", "Source", 0, 90});
  FMessageList->AddColumn({"Document", "Document", 0, 140});

  auto* output = new TForm();
  const DispatchPtr outputView = DispatchOf(ComPtr<TExternalForm>(new TExternalForm(output, true)));
  output->Name = "OutputPanel";
  LoadFormResource(*output, kOutputForm);
  FOutputMemo = Child<TMemo>(*output, "Memo_Output");

  // Both bottom panels get the same placement and size; each view is kept in FViews so the
  // destructor can undock it.
  for (const auto& [name, view] : {std::pair{std::string("Messages"), messagesView},
                                   std::pair{std::string("Output"), outputView}}) {
    FWindows.SetPanelAtBottom(name, true);
    FWindows.SetPanelSize(name, kBottomPanelWidth, kBottomPanelHeight);
    FWindows.Dock(name, view);
    FViews.push_back(view);
  }

  // The status form is not docked. It is owned here, placed inside the main window's status bar
  // and sized to that bar's client area.
  FStatusForm = std::make_unique<TForm>();
  FStatusForm->Name = "StatusBar";
  LoadFormResource(*FStatusForm, kStatusForm);
  FStatusForm->BorderStyle = bsNone;
  FPanesLabel = Child<TLabel>(*FStatusForm, "Label_Panes");
  FProgress = FStatusForm->FindChild("Progress");
  // The bar starts hidden until a progress command arrives.
  static_cast<THostProgressBar*>(FProgress)->SetProgress(-1, {});
  const HWND bar = FWindows.StatusBar()->Window();
  RECT client{};
  GetClientRect(bar, &client);
  FStatusForm->SetParentWindow(bar);
  FStatusForm->SetBounds(0, 0, client.right, client.bottom);
  FStatusForm->Show();
}

// Null when no panel of that name is docked; the same holds for the two methods below.
HWND FlowPanels::FlowWindow() const {
  const ComPtr<THostFormHolder> panel = FWindows.FindPanel("Flows");
  return panel ? panel->Window() : nullptr;
}

HWND FlowPanels::MessagesWindow() const {
  const ComPtr<THostFormHolder> panel = FWindows.FindPanel("Messages");
  return panel ? panel->Window() : nullptr;
}

HWND FlowPanels::OutputWindow() const {
  const ComPtr<THostFormHolder> panel = FWindows.FindPanel("Output");
  return panel ? panel->Window() : nullptr;
}

HWND FlowPanels::StatusWindow() const {
  return FWindows.StatusBar()->Window();
}

// Rebuilds the stage tree from scratch: the build flow's stages come first, then the download's.
// Passing FStages.size() as root makes each flow's root the index of its own first entry: a build
// flow of 3 stages takes indices 0 to 2 with root 0, and the download's root is then 3.
void FlowPanels::SetFlows(const std::string& caption, const DispatchPtr& build,
                          const DispatchPtr& download) {
  FStageList->BeginUpdate();
  FStageList->Clear();
  FStages.clear();
  FRoots.clear();
  for (const DispatchPtr& flow : {build, download})
    if (flow) AddStages(flow, FStages.size(), nullptr);
  FStageList->FullExpand();
  FStageList->EndUpdate();
  if (FStageList->Count() > 0) FStageList->Item(0)->SetSelected(true);
  FProjectLabel->SetCaption(caption.empty() ? std::string("No FPGA project") : caption);
  // The states are recomputed at once, so the new rows show more than empty columns.
  UpdateStages(true);
  UpdateButtons();
}

// Walks the flow depth first, parent before children. Only the top call has index == root, so
// FRoots gets exactly one entry per flow; every descendant stores that root index.
void FlowPanels::AddStages(const DispatchPtr& flow, size_t root, TTreeListNode* parent) {
  TTreeListNode* node = parent != nullptr ? parent->AddChild() : FStageList->AddNode();
  const size_t index = FStages.size();
  if (index == root) FRoots.push_back(index);
  FStages.push_back({flow, root, Call(flow, dispid::flow::StageName).AsText(), node});
  node->SetValue(0, PlainCaption(Call(flow, dispid::flow::StageCaption).AsText()));
  const int32_t children = Call(flow, dispid::flow::GetChildStageCount).AsInt();
  for (int32_t i = 0; i < children; ++i)
    AddStages(Call(flow, dispid::flow::GetChildStage, i).AsObject(), root, node);
}

// Finds the flow by comparing node pointers with each stage, so it needs FStages and the list rows
// to come from the same SetFlows.
DispatchPtr FlowPanels::SelectedStage() const {
  const std::vector<TTreeListNode*> picked = FStageList->Selections();
  if (picked.empty()) return nullptr;
  for (const Stage& stage : FStages)
    if (stage.Node == picked.front()) return stage.Flow;
  return nullptr;
}

// Running means a run started from this panel, a run still open in the event stream, or any root
// reporting that it runs. A root whose query raises counts as not running.
bool FlowPanels::AnyRunning() const {
  if (FRunningFromPanel || FRunDepth > 0) return true;
  for (const size_t root : FRoots) {
    bool running = false;
    Guarded(nullptr, "",
            [&] { running = Call(FStages[root].Flow, dispid::flow::IsRunning).AsBool(); });
    if (running) return true;
  }
  return false;
}

// Recomputing asks only the roots, whose UpdateFlowState covers the stages below them. Cells are
// written only when their text changes, and a running stage shows "Running" in place of its last
// result.
void FlowPanels::UpdateStages(bool recompute) {
  HostStatePtr s = FState.lock();
  if (recompute)
    for (const size_t root : FRoots)
      Guarded(s.get(), "the state of " + FStages[root].Name + " could not be computed",
              [&] { Call(FStages[root].Flow, dispid::flow::UpdateFlowState); });
  for (const Stage& stage : FStages) {
    TTreeListNode* node = stage.Node;
    Guarded(nullptr, "", [&] {
      const bool running = Call(stage.Flow, dispid::flow::IsRunning).AsBool();
      const std::string state = StateWords(Call(stage.Flow, dispid::flow::FlowState).AsInt());
      const std::string result =
          running ? "Running" : ResultWords(Call(stage.Flow, dispid::flow::LastRunResult).AsInt());
      if (node->Value(1) != state) node->SetValue(1, state);
      if (node->Value(2) != result) node->SetValue(2, result);
    });
  }
}

// Run also needs an OnRun handler. Stop is enabled for any run, even one not started from this
// panel.
void FlowPanels::UpdateButtons() {
  const DispatchPtr stage = SelectedStage();
  const bool running = AnyRunning();
  bool canRun = false;
  bool canEdit = false;
  if (stage)
    Guarded(nullptr, "", [&] {
      canRun = Call(stage, dispid::flow::CanRun).AsBool();
      canEdit = Call(stage, dispid::flow::CanEditProperties).AsBool();
    });
  FRunButton->SetEnabled(canRun && !running && OnRun != nullptr);
  FOptionsButton->SetEnabled(canEdit && !running);
  FStopButton->SetEnabled(running);
}

// FRunningFromPanel is set before OnRun so the buttons show a run in progress during it, and it is
// cleared after OnRun returns or raises a std::exception, which Guarded catches.
void FlowPanels::RunSelected() {
  const DispatchPtr stage = SelectedStage();
  if (!stage || !OnRun || AnyRunning()) return;
  HostStatePtr s = FState.lock();
  FRunningFromPanel = true;
  UpdateButtons();
  Guarded(s.get(), "the run did not end well", [&] { OnRun(stage); });
  FRunningFromPanel = false;
  UpdateStages(true);
  UpdateButtons();
}

// Refused while anything runs, since editing a stage's options during a run is not offered here
// either.
void FlowPanels::OptionsOfSelected() {
  const DispatchPtr stage = SelectedStage();
  if (!stage || AnyRunning()) return;
  HostStatePtr s = FState.lock();
  // The dialog runs the host's event loop until a person answers it.
  Guarded(s.get(), "the options could not be edited",
          [&] { Call(stage, dispid::flow::EditProperties); });
  UpdateStages(true);
  UpdateButtons();
}

// Only roots are asked; each is asked to stop only when it reports running.
void FlowPanels::StopRun() {
  HostStatePtr s = FState.lock();
  for (const size_t root : FRoots) {
    const DispatchPtr& flow = FStages[root].Flow;
    // A root stops every stage below it, and the running tool with its stage.
    Guarded(s.get(), "the run did not stop", [&] {
      if (Call(flow, dispid::flow::IsRunning).AsBool()) Call(flow, dispid::flow::Stop);
    });
  }
}

// FSeenEvents is a cursor into the shared event list and is pulled back if that list has shrunk.
// RunStarted and RunFinished nest through FRunDepth: Started, Started, Finished, Finished gives
// depths 1, 2, 1, 0, so only the outer start clears the display and only the last finish ends the
// run.
bool FlowPanels::TakeRunEvents() {
  HostStatePtr s = FState.lock();
  const std::vector<FlowEvent>& events = s->FlowEvents;
  if (FSeenEvents > events.size()) FSeenEvents = events.size();
  if (FSeenEvents == events.size()) return false;
  bool summary = false;
  bool finished = false;
  for (; FSeenEvents < events.size(); ++FSeenEvents) {
    const FlowEvent& e = events[FSeenEvents];
    switch (e.What) {
      case FlowEvent::RunStarted:
        if (FRunDepth++ > 0) break;
        // A new run: what follows belongs to it.
        FRunLines.clear();
        FSummary.clear();
        FRunMessageClass.clear();
        // Messages taken after this point belong to the run; this is why Refresh takes events
        // before messages.
        FRunFirstMessage = FSeenMessages;
        FRunStage.clear();
        FRunShown = true;
        FErrors = 0;
        FWarnings = 0;
        summary = true;
        FResultLabel->SetCaption("Result: running");
        break;
      case FlowEvent::StageStarted:
        // The first stage that starts names the run, and its root gives the run's result.
        if (FRunStage.empty()) FRunStage = e.Stage;
        FRunLines.push_back({"stage", e.Stage});
        FRunLabel->SetCaption("Running " + e.Stage);
        break;
      case FlowEvent::SummaryItem:
        FSummary.push_back({Trim(e.Category), Trim(e.Item), Trim(e.Value)});
        summary = true;
        break;
      case FlowEvent::RunFinished:
        // A finish without a matching start is ignored, so FRunDepth never drops below 0.
        if (FRunDepth > 0 && --FRunDepth == 0) finished = true;
        break;
    }
  }
  if (summary) ShowSummary();
  if (finished) {
    // The run's result is that of the tree its first stage belongs to; a run in which no
    // stage started found everything up to date.
    std::string result = FErrors > 0 ? "Failure" : "Nothing ran: everything is up to date";
    for (const Stage& stage : FStages)
      if (!FRunStage.empty() && SameText(stage.Name, FRunStage))
        Guarded(nullptr, "", [&] {
          result = ResultWords(Call(FStages[stage.Root].Flow, dispid::flow::LastRunResult).AsInt());
        });
    FResultLabel->SetCaption("Result: " + result);
    FRunLabel->SetCaption(FRunStage.empty() ? std::string("Last run") : "Last run: " + FRunStage);
  }
  // The states are recomputed only when a run has ended; otherwise they are just read again.
  UpdateStages(finished);
  return true;
}

// Messages are added to the messages list. Those from the current run are counted, and their kind
// is kept by the line's text so that the output line with the same text is marked with that kind
// in the run list.
bool FlowPanels::TakeMessagesAndLines() {
  HostStatePtr s = FState.lock();
  bool changed = false;
  const std::vector<MessageRecord>& messages = s->Messages;
  if (FSeenMessages > messages.size()) FSeenMessages = messages.size();
  if (FSeenMessages < messages.size()) {
    changed = true;
    FMessageList->BeginUpdate();
    for (; FSeenMessages < messages.size(); ++FSeenMessages) {
      const MessageRecord& m = messages[FSeenMessages];
      TTreeListNode* node = FMessageList->AddNode();
      node->SetValue(0, m.Class);
      node->SetValue(1, m.Text);
      node->SetValue(2, m.Source);
      node->SetValue(3, m.Document);
      // Messages are counted only once a run has started, and only from its first message on.
      if (!FRunShown || FSeenMessages < FRunFirstMessage) continue;
      const std::string kind = KindOfClass(m.Class);
      if (kind == "error") ++FErrors;
      if (kind == "warning") ++FWarnings;
      FRunMessageClass[LineKey(m.Text)] = kind;
    }
    // The list keeps the last rows: older ones go from the front.
    while (FMessageList->Count() > kMaxPanelLines) {
      std::vector<std::vector<std::string>> rows;
      for (size_t i = FMessageList->Count() - kMaxPanelLines; i < FMessageList->Count(); ++i) {
        const TTreeListNode* n = FMessageList->Item(i);
        rows.push_back({n->Value(0), n->Value(1), n->Value(2), n->Value(3)});
      }
      FMessageList->Clear();
      for (const auto& row : rows) {
        TTreeListNode* n = FMessageList->AddNode();
        for (size_t c = 0; c < row.size(); ++c) n->SetValue(static_cast<int32_t>(c), row[c]);
      }
    }
    FMessageList->EndUpdate();
    ShowCounts();
  }
  // Output lines follow the same cursor rule as messages; before any run they go only to the
  // output panel.
  const std::vector<std::string>& lines = s->OutputLines;
  if (FSeenLines > lines.size()) FSeenLines = lines.size();
  if (FSeenLines < lines.size()) {
    changed = true;
    for (; FSeenLines < lines.size(); ++FSeenLines) {
      const std::string& line = lines[FSeenLines];
      FOutputLines.push_back(line);
      if (!FRunShown) continue;
      const auto it = FRunMessageClass.find(LineKey(line));
      FRunLines.push_back({it != FRunMessageClass.end() ? it->second : std::string(), line});
    }
    KeepLast(FOutputLines);
    FOutputMemo->SetLines(FOutputLines);
  }
  // The run list is redrawn whenever messages or lines arrived, even when only messages did.
  if (changed) ShowRunLines();
  return changed;
}

// The panes are compared as a whole and joined in their stored order, skipping empty values:
// values "Ready", "" and "Ln 3" give "Ready   |   Ln 3".
bool FlowPanels::TakeStatus() {
  HostStatePtr s = FState.lock();
  bool changed = false;
  if (s->StatusBar != FSeenPanes) {
    FSeenPanes = s->StatusBar;
    std::string text;
    for (const auto& [pane, value] : FSeenPanes)
      if (!value.empty()) text += (text.empty() ? "" : "   |   ") + value;
    FPanesLabel->SetCaption(text);
    changed = true;
  }
  const std::vector<StatusCommand>& commands = s->ProgressCommands;
  if (FSeenProgress > commands.size()) FSeenProgress = commands.size();
  if (FSeenProgress < commands.size()) {
    // Every new command is applied, but only the final state is drawn. Step adds one up to 100,
    // Reset shows 0%, and End hides the bar; a Step after End brings -1 up to 0 and shows the bar
    // again.
    for (; FSeenProgress < commands.size(); ++FSeenProgress) {
      const StatusCommand& c = commands[FSeenProgress];
      switch (c.Pane) {
        case dispid::progress::Reset:
          FPercent = 0;
          FProgressCaption.clear();
          break;
        case dispid::progress::Caption: FProgressCaption = c.Text; break;
        case dispid::progress::Step: FPercent = std::min(FPercent + 1, 100); break;
        case dispid::progress::Finish: FPercent = 100; break;
        case dispid::progress::End: FPercent = -1; break;
        default: break;
      }
    }
    static_cast<THostProgressBar*>(FProgress)->SetProgress(FPercent, FProgressCaption);
    changed = true;
  }
  return changed;
}

// Trims the run lines to the limit, then redraws the whole list; stage rows are marked with a
// leading "-- ".
void FlowPanels::ShowRunLines() {
  KeepLast(FRunLines);
  FRunList->BeginUpdate();
  FRunList->Clear();
  for (const RunLine& line : FRunLines) {
    TTreeListNode* node = FRunList->AddNode();
    node->SetValue(0, line.Kind);
    node->SetValue(1, line.Kind == "stage" ? "-- " + line.Text : line.Text);
  }
  FRunList->EndUpdate();
}

// Each summary row has three columns: category, item and value. The counts are redrawn too, since
// a new run resets them to zero.
void FlowPanels::ShowSummary() {
  FSummaryList->BeginUpdate();
  FSummaryList->Clear();
  for (const auto& row : FSummary) {
    TTreeListNode* node = FSummaryList->AddNode();
    for (size_t c = 0; c < row.size(); ++c) node->SetValue(static_cast<int32_t>(c), row[c]);
  }
  FSummaryList->EndUpdate();
  ShowCounts();
}

void FlowPanels::ShowCounts() {
  FCountsLabel->SetCaption(Plural(FErrors, "error") + ", " + Plural(FWarnings, "warning"));
}

// Returns false once the host state is gone, and otherwise whether anything changed. Events are
// taken before messages so that a run starting in this pass counts its own messages in the same
// pass.
bool FlowPanels::Refresh() {
  if (FState.expired()) return false;
  // The status bar follows the main window's width.
  RECT client{};
  GetClientRect(FWindows.StatusBar()->Window(), &client);
  if (client.right != FStatusForm->Width())
    FStatusForm->SetBounds(0, 0, client.right, client.bottom);
  const bool events = TakeRunEvents();
  const bool lines = TakeMessagesAndLines();
  const bool status = TakeStatus();
  // Buttons depend on runs and stage states, which a status change alone does not affect.
  if (events || lines) UpdateButtons();
  return events || lines || status;
}

}  // namespace morvel::host
