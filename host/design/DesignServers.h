// The host servers that the pins panel and its previews call: the schematic server ("Sch")
// with its library-component lookup and painter views, the PCB server ("PCB") with live
// highlighting, the model-type manager with the footprint model type "PCBLIB" and its
// highlighting model editor, and the integrated library manager.
//
// The host's choices where the calls leave them open:
// - Libraries are found only among the installed ones (InstallLibrary), in the order they were
//   installed; a library named by file name alone matches an installed library of that file
//   name. A relative path given to InstallLibrary is taken in the installation's Library/
//   folder. A library that is missing or does not read is not installed: the messages panel
//   says why, naming the file and line.
// - A component found in an integrated library answers that library as both its symbol
//   library and the file found; the data file of a footprint model inside an integrated
//   library is the integrated library itself, which the model editor reads as it reads a
//   footprint library.
// - Painter views and footprint forms are host windows that draw as text: their describe
//   message is a compact account of what they show (the part drawn and its pin count, the
//   footprint's ball grid and pad-1 mark, then the pins highlighted, selected and renamed
//   among those shown), not a line per pin, since a part or package has hundreds of them.
//   A person clicks a pin with {"action":"click","text":"AF7"} (with "ctrl" among "shift" it
//   joins or leaves the selection), or selects several with {"action":"select","text":
//   "AF7,L27"}; either calls the registered listener with the selection. A pin that is not
//   shown cannot be clicked.
// - Pin lists are comma-separated pin numbers; empty entries (the leading comma the panel
//   writes) are skipped. Showing only an empty list shows no pin; drawing again shows all.
// - Live highlighting of a PCB document starts and ends by path; ending it clears the states
//   of the document's nets, and each refresh is counted (the simulated host draws nothing).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/HostObjects.h"
#include "design/DesignModel.h"
#include "sdk/Strings.h"
#include "windowing/Windows.h"

namespace morvel::host {

// Libraries read once and again only when their file changes.
class LibraryCache {
 public:
  // Raises DesignFileError for a library that is missing or does not read.
  std::shared_ptr<const LibraryData> Get(const std::filesystem::path& file);

 private:
  struct Entry {
    FileStamp Stamp;
    std::shared_ptr<const LibraryData> Library;
  };
  std::map<std::string, Entry> FEntries;
};

// A window the host draws, embedded by a plug-in as an external form (49 to 59).
class THostExternalForm : public THostObject {
 public:
  THostExternalForm(const HostStatePtr& state, const std::string& windowClass,
                    const std::string& caption);
  ~THostExternalForm() override;
  void SetParentWindow(const DispatchPtr& holder);
  void AttachToParent();
  void DetachFromParent();
  void GetBounds(InOut<int32_t> left, InOut<int32_t> top, InOut<int32_t> width,
                 InOut<int32_t> height);
  std::string GetCaption();
  int64_t GetHandle();
  void Hide();
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetFocus();
  void Show();
  void FocusFirstControl() {}
  // What a person's click on a pin selects: that pin, or with add the selection with that pin
  // added or taken out. False when the pin is not shown.
  bool Click(const std::string& pin, bool add);
  HWND Window() const { return IsWindow(FWindow) != 0 ? FWindow : nullptr; }
  // After a new drawing: the shapes are made anew.
  void Redrawn() { FShapes.clear(); }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 protected:
  // The describe message's lines, and a person's selection of pins.
  virtual std::vector<std::string> Lines() = 0;
  // What a screen draws, members of the description after "lines" (see PinMarks::Drawing).
  virtual std::string Drawing() = 0;
  // The drawing's shapes (the pins or balls and where they are), kept until Redrawn: the marks
  // change on every scan, the shapes only with a new drawing.
  std::string FShapes;
  virtual void Selected(const std::string& pins) = 0;
  virtual bool Shows(const std::string& pin) const = 0;
  virtual const std::set<std::string>& Selection() const = 0;

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateFormWindow();
  std::string FClass;
  std::string FCaption;
  HWND FWindow = nullptr;
  DispatchPtr FHolder;
};

// What a preview shows of its pins: highlights, the shown set, the selection, new names.
struct PinMarks {
  // The pins drawn, in drawing order, and which of them are highlighted: a live scan sends the
  // high pins ten times a second, so they are marked in place rather than kept as a set.
  std::unordered_map<std::string, size_t, TextHash, TextEqual> Drawn;
  std::vector<char> Highlighted;
  int32_t Colour = 0;
  int32_t SecondColour = 0;
  bool ShowOnly = false;
  std::set<std::string> Shown;
  std::set<std::string> Selected;
  std::map<std::string, std::string> Names;  // upper-cased number -> shown name
  // Forgets every mark; the pins are those now drawn.
  void Reset(const std::vector<std::string>& drawn);
  void Highlight(std::string_view list, int32_t colour, int32_t secondColour);
  bool Visible(const std::string& number) const;
  // The account's lines of the marks on the pins shown (numbers in drawing order, with each
  // pin's own name): how many are shown, highlighted, selected, and the renamed ones.
  std::vector<std::string> Account(const std::vector<std::pair<std::string, std::string>>& pins,
                                   const char* what) const;
  // The marks as a screen draws them, members of a description: "colour", "marks" (one
  // character a pin in drawing order: '.' plain, 'h' highlighted, 's' selected, 'b' both, '-'
  // not shown; in pieces of 64, so that a scan that moves a few pins changes a few pieces) and
  // "names" (drawn number -> new name).
  std::string Drawing(const std::vector<std::string_view>& numbers) const;
};

std::set<std::string> ParsePinList(const std::string& list);

// A footprint's balls on their grid: rows from the top and columns from the left, counted
// with the pitch (the smallest distance of two pads when the footprint gives none), so that
// the empty places of the grid count too.
struct BallGrid {
  int Rows = 0;
  int Columns = 0;
  double Pitch = 0;
  double Left = 0;
  double Top = 0;
  // The place of a position on the grid, from 0.
  std::pair<int, int> PlaceOf(double x, double y) const;
};
BallGrid BallGridOf(const FootprintData& footprint);
// "44 x 44 grid at 1 mm pitch, pad 1 marked at A1"
std::string DescribeBallGrid(const FootprintData& footprint);

class THostPainterView : public THostExternalForm {
 public:
  THostPainterView(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries);
  void DrawComponent(const std::string& name, const std::string& library, int32_t part);
  void HighlightPins(const std::string& pins, int32_t colour, int32_t secondColour);
  void ShowSpecifiedPinsOnly(const std::string& pins);
  void ShowPinsAsSelected(const std::string& pins);
  void RenameSpecifiedPins(const std::string& parameters);
  void SetPinSelectionListener(const DispatchPtr& listener) { FListener = listener; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  std::string Component;
  std::string Library;
  int32_t Part = 0;
  int32_t PartCount = 0;
  std::string PartName;
  std::vector<SymbolPinData> Pins;  // of the part drawn
  std::string Problem;              // why nothing is drawn
  PinMarks Marks;

 protected:
  std::vector<std::string> Lines() override;
  std::string Drawing() override;
  void Selected(const std::string& pins) override;
  bool Shows(const std::string& pin) const override;
  const std::set<std::string>& Selection() const override { return Marks.Selected; }

 private:
  std::shared_ptr<LibraryCache> FLibraries;
  DispatchPtr FListener;
};

// The form of the footprint model editor: it draws one footprint.
class THostFootprintForm : public THostExternalForm {
 public:
  explicit THostFootprintForm(const HostStatePtr& state);
  ~THostFootprintForm() override;
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  std::string Footprint;
  std::string DataFile;
  FootprintData Drawn;  // the footprint's pads, pitch and mark
  std::string Problem;
  PinMarks Marks;
  DispatchPtr Listener;

 protected:
  std::vector<std::string> Lines() override;
  std::string Drawing() override;
  void Selected(const std::string& pins) override;
  bool Shows(const std::string& pin) const override;
  const std::set<std::string>& Selection() const override { return Marks.Selected; }
};

// The servers, managers and the schematic server's temporary containers: made by the client
// and the host application (see HostObjects.h and HostApp.h).
DispatchPtr MakeSchServer(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries);
DispatchPtr MakePcbServer(const HostStatePtr& state, const ComPtr<THostWorkspace>& workspace);
DispatchPtr MakeModelTypeManager(const HostStatePtr& state,
                                 std::shared_ptr<LibraryCache> libraries);
DispatchPtr MakeLibraryManager(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries);

}  // namespace morvel::host
