// The host's flow panel, its messages and output panels and its status bar: forms of the
// control library in the host's own windows, so both screens show them.
//
// The flow panel lists the FPGA project's build flow (with its stages) and download stage,
// each with its state and last result; "Run" runs the selected stage, "Options..." opens its
// options dialog, "Stop" stops the run. Its run display follows whichever run the host makes
// (from the panel or from an instrument): the tool output as it streams, each line classified
// by the message the stage reported with it (error, warning, info; plain output otherwise), the
// counts of errors and warnings, the summary table and the result.
//
// The panels read what the host's state gained since they last looked (output lines, messages,
// run events, status panes, progress commands) on each turn of the host's event loop; a turn
// that brought nothing costs a few comparisons. They keep the last kMaxPanelLines lines each;
// the host's state keeps everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/HostState.h"
#include "windowing/Windows.h"

namespace morvel {
class TButton;
class TForm;
class TLabel;
class TMemo;
class TTreeList;
class TTreeListNode;
class TControl;
}  // namespace morvel

namespace morvel::host {

class HostWindows;

inline constexpr size_t kMaxPanelLines = 300;

// A line of the run display: its class and text.
struct RunLine {
  std::string Kind;  // "error", "warning", "info", "stage" or "" for plain output
  std::string Text;
  bool operator==(const RunLine&) const = default;
};

class FlowPanels {
 public:
  // Makes the panels in the host's windows: the flow panel docked at the right, the messages
  // and output panels at the bottom, the status bar below them; all showing.
  FlowPanels(const HostStatePtr& state, HostWindows& windows);
  ~FlowPanels();
  FlowPanels(const FlowPanels&) = delete;
  FlowPanels& operator=(const FlowPanels&) = delete;

  // The project whose flows the panel lists (a caption such as "Counter.PrjFpg / Board") and
  // its build flow and download stage, either of which may be null.
  void SetFlows(const std::string& caption, const DispatchPtr& build, const DispatchPtr& download);
  // Runs a stage a person chose with "Run"; without one the button does nothing.
  std::function<void(const DispatchPtr& stage)> OnRun;

  // Takes in what the host's state gained; true when a window changed.
  bool Refresh();

  // The run display's lines, counts and result, as shown.
  const std::vector<RunLine>& RunLines() const { return FRunLines; }
  int Errors() const { return FErrors; }
  int Warnings() const { return FWarnings; }

  HWND FlowWindow() const;
  HWND MessagesWindow() const;
  HWND OutputWindow() const;
  HWND StatusWindow() const;

 private:
  struct Stage {
    DispatchPtr Flow;
    size_t Root = 0;  // index of its root among the stages
    std::string Name;
    TTreeListNode* Node = nullptr;  // its row in the stage list
  };
  void BuildFlowPanel();
  void BuildOtherPanels();
  void AddStages(const DispatchPtr& flow, size_t root, TTreeListNode* parent);
  DispatchPtr SelectedStage() const;
  bool AnyRunning() const;
  void UpdateStages(bool recompute);
  void UpdateButtons();
  void RunSelected();
  void OptionsOfSelected();
  void StopRun();
  bool TakeRunEvents();
  bool TakeMessagesAndLines();
  bool TakeStatus();
  void ShowRunLines();
  void ShowSummary();
  void ShowCounts();

  std::weak_ptr<HostState> FState;
  HostWindows& FWindows;
  // The docked panels' views, which own their forms, and the status bar's form.
  std::vector<DispatchPtr> FViews;
  std::unique_ptr<TForm> FStatusForm;

  TTreeList* FStageList = nullptr;
  TButton* FRunButton = nullptr;
  TButton* FOptionsButton = nullptr;
  TButton* FStopButton = nullptr;
  TLabel* FProjectLabel = nullptr;
  TLabel* FRunLabel = nullptr;
  TTreeList* FRunList = nullptr;
  TLabel* FCountsLabel = nullptr;
  TTreeList* FSummaryList = nullptr;
  TLabel* FResultLabel = nullptr;
  TTreeList* FMessageList = nullptr;
  TMemo* FOutputMemo = nullptr;
  TLabel* FPanesLabel = nullptr;
  TControl* FProgress = nullptr;

  std::vector<Stage> FStages;
  std::vector<size_t> FRoots;
  bool FRunningFromPanel = false;

  // How far the state has been read.
  size_t FSeenEvents = 0;
  size_t FSeenLines = 0;
  size_t FSeenMessages = 0;
  size_t FSeenProgress = 0;
  std::map<int32_t, std::string> FSeenPanes;

  // The run display.
  bool FRunShown = false;
  int FRunDepth = 0;
  size_t FRunFirstMessage = 0;
  std::string FRunStage;  // the first stage the run started
  std::vector<RunLine> FRunLines;
  std::vector<std::vector<std::string>> FSummary;
  std::map<std::string, std::string> FRunMessageClass;  // trimmed text -> class
  int FErrors = 0;
  int FWarnings = 0;
  std::vector<std::string> FOutputLines;
  int32_t FPercent = -1;  // -1: no progress showing
  std::string FProgressCaption;
};

}  // namespace morvel::host
