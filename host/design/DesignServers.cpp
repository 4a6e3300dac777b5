// The schematic and PCB servers, the model-type manager and its footprint editor, and the
// integrated library manager.
#include "design/DesignServers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "design/DesignObjects.h"
#include "sdk/Controls.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Param.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace id = dispid;

// ---- libraries

std::shared_ptr<const LibraryData> LibraryCache::Get(const std::filesystem::path& file) {
  // The stamp is read before anything is loaded. A cached entry is used only while the file's
  // stamp still equals the one recorded at load time, so an edited library is read again on its
  // next request.
  const FileStamp stamp = FileStamp::Of(file);
  // The key is the lexically normalised path, so "a/./b" and "a/b" share one entry. Paths that
  // differ only in spelling, or a link and its target, still get separate entries.
  const std::string key = file.lexically_normal().string();
  if (const auto it = FEntries.find(key); it != FEntries.end() && it->second.Stamp == stamp)
    return it->second.Library;
  // If LoadLibrary throws, the exception leaves before the map is touched, and the old entry (if
  // any) stays as it was. The data is shared and const, so callers holding an older copy keep a
  // consistent library after a reload replaces the entry.
  auto library = std::make_shared<const LibraryData>(LoadLibrary(file));
  FEntries[key] = {stamp, library};
  return library;
}

// ---- pin marks

namespace {

// A COLORREF (0x00BBGGRR) as a page writes a colour.
std::string CssColour(int32_t colour) {
  // A COLORREF keeps red in its low byte, so the bytes are written in reverse order. For example,
  // 0x0000FF becomes "#ff0000".
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return text;
}

// Marks are sent as a JSON array of strings of at most this many characters each. For example, 150
// pins become pieces of 64, 64 and 22.
constexpr size_t kMarksPiece = 64;

}  // namespace

// Builds one character per drawn pin, in drawing order: '.' plain, 'h' highlighted, 's' selected,
// 'b' both, and '-' hidden while ShowOnly is set. The result starts with a comma, so it can be
// appended inside a JSON object that is already open.
std::string PinMarks::Drawing(const std::vector<std::string_view>& numbers) const {
  std::string marks(numbers.size(), '.');
  // Highlighted is indexed by drawing position. The bound on both sizes guards against a marks
  // object reset for a different pin list.
  for (size_t i = 0; i < marks.size() && i < Highlighted.size(); ++i)
    if (Highlighted[i] != 0) marks[i] = 'h';
  // Selected names are matched through Drawn to find their position. Names not drawn, or positions
  // past the current list, are skipped.
  for (const std::string& pin : Selected)
    if (const auto it = Drawn.find(pin); it != Drawn.end() && it->second < marks.size())
      marks[it->second] = marks[it->second] == 'h' ? 'b' : 's';
  // Hiding runs last, so it overrides any highlight or selection mark on a pin that is not shown.
  if (ShowOnly) {
    std::vector<char> shown(marks.size(), 0);
    for (const std::string& pin : Shown)
      if (const auto it = Drawn.find(pin); it != Drawn.end() && it->second < marks.size())
        shown[it->second] = 1;
    for (size_t i = 0; i < marks.size(); ++i)
      if (shown[i] == 0) marks[i] = '-';
  }
  std::string out = ",\"colour\":\"" + CssColour(Colour) + "\",\"marks\":[";
  // The first piece opens with a plain quote and the others with comma-quote, giving
  // ["...","..."].
  for (size_t at = 0; at < marks.size(); at += kMarksPiece)
    out += (at > 0 ? ",\"" : "\"") + marks.substr(at, kMarksPiece) + "\"";
  out += "],\"names\":{";
  bool first = true;
  // A rename is written under the drawn pin number it maps to. Renames for pins that are not drawn
  // are dropped, and a comma goes before every entry except the first.
  for (const auto& [key, name] : Names) {
    const auto it = Drawn.find(key);
    if (it == Drawn.end() || it->second >= numbers.size()) continue;
    out += first ? "" : ",";
    out += TDescription::Quote(numbers[it->second]) + ":" + TDescription::Quote(name);
    first = false;
  }
  return out + "}";
}

// Splits on commas, trims each piece and upper-cases it. Empty pieces are skipped, so "a, b,,c,"
// gives {A, B, C} and an empty list gives an empty set.
std::set<std::string> ParsePinList(const std::string& list) {
  std::set<std::string> pins;
  size_t start = 0;
  // The loop runs while start <= size, so the text after the last comma is still read. After that
  // piece, start becomes size + 1 and the loop ends.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string pin = Trim(list.substr(start, comma - start));
    if (!pin.empty()) pins.insert(UpperCase(pin));
    start = comma + 1;
  }
  return pins;
}

// Assigning a fresh PinMarks drops every highlight, selection, rename, show-only filter and colour
// before the new pin list is indexed.
void PinMarks::Reset(const std::vector<std::string>& drawn) {
  *this = PinMarks();
  Drawn.reserve(drawn.size());
  // emplace keeps the first position when a number is repeated, so a duplicate pin number always
  // maps to its first drawing.
  for (size_t i = 0; i < drawn.size(); ++i) Drawn.emplace(drawn[i], i);
  Highlighted.assign(drawn.size(), 0);
}

// Each call replaces the whole highlight set and both colours. Pins not named in this list lose
// any earlier highlight.
void PinMarks::Highlight(std::string_view list, int32_t colour, int32_t secondColour) {
  Colour = colour;
  SecondColour = secondColour;
  std::fill(Highlighted.begin(), Highlighted.end(), 0);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view pin = list.substr(0, comma);
    // When no comma is left, the rest of the list is consumed and the view is emptied so the loop
    // ends.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!pin.empty() && (pin.front() == ' ' || pin.front() == '\t')) pin.remove_prefix(1);
    while (!pin.empty() && (pin.back() == ' ' || pin.back() == '\t')) pin.remove_suffix(1);
    // Names are trimmed of spaces and tabs but matched as given. Names that do not match a drawn
    // pin are ignored.
    if (const auto it = Drawn.find(pin); it != Drawn.end()) Highlighted[it->second] = 1;
  }
}

bool PinMarks::Visible(const std::string& number) const {
  // Without ShowOnly every pin is visible. With it, only numbers in Shown count, compared
  // upper-cased because ParsePinList stores them that way.
  return !ShowOnly || Shown.count(UpperCase(number)) > 0;
}

namespace {

// Pins a line of the account names before it says how many more there are.
constexpr size_t kListedPins = 16;

// A COLORREF as a person reads it.
std::string ColourName(int32_t colour) {
  // Only these five exact values get a word. Every other colour falls through to hex.
  switch (colour) {
    case 0x0000FF: return "red";
    case 0x000000: return "black";
    case 0x00FF00: return "green";
    case 0xFF0000: return "blue";
    case 0xFFFFFF: return "white";
    default: break;
  }
  char text[16];
  // The byte order is the same as CssColour's, but upper case. For example, 0x123456 reads
  // "#563412".
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return text;
}

// "3 pins: AW6, H10, AM31", the names beyond the first few counted.
std::string Counted(const std::vector<std::string>& items, const char* what) {
  // The count comes first, and the noun gains an "s" unless there is exactly one item.
  std::string text = std::to_string(items.size()) + " " + what + (items.size() == 1 ? "" : "s");
  for (size_t i = 0; i < items.size() && i < kListedPins; ++i)
    text += (i == 0 ? ": " : ", ") + items[i];
  // For example, 20 items list the first 16 and end "and 4 more".
  if (items.size() > kListedPins)
    text += " and " + std::to_string(items.size() - kListedPins) + " more";
  return text;
}

}  // namespace

// Produces the human-readable account of the marks. There is a "showing N of M" line under
// ShowOnly, then lines for highlighted, selected and renamed pins, each present only when
// non-empty. Hidden pins count in none of them.
std::vector<std::string> PinMarks::Account(
    const std::vector<std::pair<std::string, std::string>>& pins, const char* what) const {
  std::vector<std::string> highlighted;
  std::vector<std::string> selected;
  std::vector<std::string> renamed;
  size_t shown = 0;
  for (size_t i = 0; i < pins.size(); ++i) {
    const auto& [number, name] = pins[i];
    const std::string key = UpperCase(number);
    // Visible upper-cases again, but the key is already upper-cased, which keeps the Shown lookup
    // in one case.
    if (!Visible(key)) continue;
    ++shown;
    // The pins vector must be in the same order as the list given to Reset, because Highlighted is
    // read by index here.
    const bool high = i < Highlighted.size() && Highlighted[i] != 0;
    const bool chosen = Selected.count(key) > 0;
    if (high) highlighted.push_back(number);
    if (chosen) selected.push_back(number);
    const auto newName = Names.find(key);
    if (newName == Names.end()) continue;
    // A renamed pin is one a person looks for by its new name: its marks go with it.
    std::string entry = number;
    if (!name.empty()) entry.append(" ").append(name);
    entry.append(" as ").append(newName->second);
    // For example, highlighted and selected together give " (highlighted, selected)"; only one of
    // them gives that word alone.
    if (high || chosen)
      entry += std::string(" (") + (high ? "highlighted" : "") + (high && chosen ? ", " : "") +
               (chosen ? "selected" : "") + ")";
    renamed.push_back(std::move(entry));
  }
  std::vector<std::string> lines;
  if (ShowOnly)
    lines.push_back("showing " + std::to_string(shown) + " of " + std::to_string(pins.size()) +
                    " " + what + "s");
  if (!highlighted.empty())
    lines.push_back("highlighted in " + ColourName(Colour) + " (second colour " +
                    ColourName(SecondColour) + "): " + Counted(highlighted, what));
  if (!selected.empty()) lines.push_back("selected: " + Counted(selected, what));
  if (!renamed.empty()) lines.push_back("renamed: " + Counted(renamed, what));
  return lines;
}

std::pair<int, int> BallGrid::PlaceOf(double x, double y) const {
  // With no pitch there is no grid, and every place collapses to the top-left cell.
  if (Pitch <= 0) return {0, 0};
  // Rows count downward from Top because a larger Y is higher on the page. For example, Top 10,
  // pitch 1 and y 7 give row 3; Left 0 and x 2 give column 2.
  return {static_cast<int>(std::lround((Top - y) / Pitch)),
          static_cast<int>(std::lround((x - Left) / Pitch))};
}

BallGrid BallGridOf(const FootprintData& footprint) {
  std::vector<const PadData*> places;
  for (const PadData& pad : footprint.Pads) places.push_back(&pad);
  // Pin 1's marker counts toward the extent, so a marker outside the pads still gets a cell in the
  // grid.
  if (footprint.Pin1) places.push_back(&*footprint.Pin1);
  BallGrid grid;
  if (places.empty()) return grid;
  double left = places.front()->X;
  double right = left;
  double top = places.front()->Y;
  double bottom = top;
  for (const PadData* p : places) {
    left = std::min(left, p->X);
    right = std::max(right, p->X);
    // Top is the largest Y and bottom the smallest, matching PlaceOf's downward rows.
    top = std::max(top, p->Y);
    bottom = std::min(bottom, p->Y);
  }
  grid.Pitch = footprint.Pitch;
  // A footprint's own pitch wins. Only a zero or negative pitch triggers the inference below.
  if (grid.Pitch <= 0) {
    // The nearest neighbours set the pitch when the footprint does not say it.
    std::set<double> xs;
    for (const PadData* p : places) xs.insert(p->X);
    // The smallest gap between neighbouring distinct X values becomes the pitch. For example, X
    // values {0, 0.8, 1.6} give 0.8, and gaps of 1e-6 or less are ignored.
    for (auto it = xs.begin(); it != xs.end() && std::next(it) != xs.end(); ++it) {
      const double step = *std::next(it) - *it;
      if (step > 1e-6 && (grid.Pitch <= 0 || step < grid.Pitch)) grid.Pitch = step;
    }
  }
  grid.Left = left;
  grid.Top = top;
  // All pads in one column, with no stated pitch, leave the pitch at zero. That is drawn as a
  // single cell.
  if (grid.Pitch <= 0) {
    grid.Rows = grid.Columns = 1;
    return grid;
  }
  // A grid wider than any package is no grid: a damaged footprint is not drawn as one.
  constexpr long kMaxPlaces = 400;
  // The span over the pitch, rounded, plus one gives the column count, capped at 400. For example,
  // a 16 mm span at 0.8 mm gives 21 columns.
  grid.Columns =
      static_cast<int>(std::min(std::lround((right - left) / grid.Pitch) + 1, kMaxPlaces));
  grid.Rows = static_cast<int>(std::min(std::lround((top - bottom) / grid.Pitch) + 1, kMaxPlaces));
  return grid;
}

std::string DescribeBallGrid(const FootprintData& footprint) {
  const BallGrid grid = BallGridOf(footprint);
  char pitch[32];
  // %g keeps the pitch short, so 0.8 prints as "0.8" rather than "0.800000".
  std::snprintf(pitch, sizeof pitch, "%g", grid.Pitch);
  std::string text = std::to_string(grid.Rows) + " x " + std::to_string(grid.Columns) +
                     " grid at " + pitch + " mm pitch";
  // The pad named by the Pin1 marker is reported by its number; without a marker, the text says
  // so.
  text += footprint.Pin1 ? ", pad 1 marked at " + footprint.Pin1->Number : ", pad 1 not marked";
  return text;
}

// ---- external forms the host draws

namespace {

// One window class serves every form, and the same name is used both to register and to create.
constexpr const char16_t* kFormClass = u"MorvelHostForm";
// Only the address of this byte is used. It is passed as the module handle both at registration
// and at creation, so the two match.
char gFormModuleTag;

}  // namespace

THostExternalForm::THostExternalForm(const HostStatePtr& state, const std::string& windowClass,
                                     const std::string& caption)
    : THostObject(state), FClass(windowClass), FCaption(caption) {
  // The static lambda registers the class once for the process, on the first form made. A failed
  // registration is not retried, and window creation then yields no window.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = &gFormModuleTag;
    wc.lpszClassName = kFormClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
  // The window is made at construction, hidden and unparented (WS_POPUP with no show call), until
  // AttachToParent places it.
  CreateFormWindow();
}

void THostExternalForm::CreateFormWindow() {
  const std::u16string text = Utf8ToUtf16(FCaption);
  // The fixed 400 by 300 size only matters until AttachToParent or SetBounds resizes the window.
  // `this` is passed as the creation parameter.
  FWindow = CreateWindowExW(0, kFormClass, text.c_str(), WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                            &gFormModuleTag, this);
}

THostExternalForm::~THostExternalForm() {
  // User data is cleared before DestroyWindow, so messages sent during destruction reach the
  // default procedure rather than this dying object.
  if (HWND window = Window()) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }
}

LRESULT THostExternalForm::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returning 1 lets creation continue; returning zero from WM_NCCREATE would abort
  // CreateWindowExW.
  if (msg == WM_NCCREATE) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, lParam);
    return 1;
  }
  auto* self = reinterpret_cast<THostExternalForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that arrive before user data is set, or after it has been cleared, get the default
  // handling.
  if (self == nullptr) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    // Answers a request for the form's description. The reply is a JSON object with "class",
    // "lines" and the subclass's drawing fields, copied into the caller's buffer.
    case WM_MORVEL_DESCRIBE: {
      nlohmann::json d;
      d["class"] = self->FClass;
      d["lines"] = self->Lines();
      // Compact output with invalid UTF-8 replaced, so a bad byte in a pin name cannot throw out
      // of the window procedure.
      std::string text = d.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      // Removes the closing brace, so Drawing's text, which starts with a comma, lands inside the
      // same object before it is closed again.
      text.pop_back();
      text += self->Drawing() + "}";
      // At most wParam - 1 bytes are copied, plus a terminator. For example, a 500-byte reply into
      // wParam 100 copies 99 bytes and still returns 500, so a caller can see the truncation and
      // ask again with a bigger buffer.
      if (lParam != 0 && wParam > 0) {
        const size_t n = std::min<size_t>(text.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
      }
      return static_cast<LRESULT>(text.size());
    }
    case WM_MORVEL_INPUT: {
      TInputAction action;
      if (lParam == 0 || !TInputAction::Parse(reinterpret_cast<const char*>(lParam), action))
        return 0;
      // A click with Ctrl held adds or removes the pin from the current selection; without Ctrl it
      // replaces the selection.
      if (action.Action == "click") return self->Click(action.Text, (action.Shift & ssCtrl) != 0);
      if (action.Action != "select") return 0;
      self->Selected(action.Text);
      return 1;
    }
    // Returning nonzero reports the background as erased, so the default erase is skipped.
    case WM_ERASEBKGND: return 1;
    // This is the last message a window gets. FWindow is cleared only if it is still this window,
    // so AttachToParent will know to make a new one.
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (self->FWindow == hwnd) self->FWindow = nullptr;
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

const DispatchTable& THostExternalForm::Table() {
  using C = THostExternalForm;
  namespace f = id::externalform;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(f::SetParentWindow, C, SetParentWindow),
      MORVEL_DISP(f::AttachToParent, C, AttachToParent),
      MORVEL_DISP(f::DetachFromParent, C, DetachFromParent),
      MORVEL_DISP(f::GetBounds, C, GetBounds), MORVEL_DISP(f::GetCaption, C, GetCaption),
      MORVEL_DISP(f::GetHandle, C, GetHandle), MORVEL_DISP(f::Hide, C, Hide),
      MORVEL_DISP(f::SetBounds, C, SetBounds), MORVEL_DISP(f::SetFocus, C, SetFocus),
      MORVEL_DISP(f::Show, C, Show), MORVEL_DISP(f::FocusFirstControl, C, FocusFirstControl));
  // Names the interface ExternalForm and chains to THostObject's table for the base members.
  static const DispatchTable table(kEntries, {"ExternalForm"}, &THostObject::Table());
  return table;
}

void THostExternalForm::SetParentWindow(const DispatchPtr& holder) {
  FHolder = holder;
  // Dropping the holder also takes the window out of any parent and hides it.
  if (!holder) DetachFromParent();
}

void THostExternalForm::AttachToParent() {
  // A holder whose window was made anew took this form's window down with its old one: the
  // form is drawn in a window of its own again.
  if (Window() == nullptr) CreateFormWindow();
  HWND window = Window();
  // If the window could not be made, attaching does nothing.
  if (window == nullptr) return;
  if (!FHolder) {
    ShowWindow(window, SW_HIDE);
    return;
  }
  // The holder reports its window as a 64-bit integer, which is turned back into a handle here.
  const auto handle = Call(FHolder, id::holder::GetHandle).AsInt64();
  HWND parent = reinterpret_cast<HWND>(static_cast<intptr_t>(handle));
  // A stale or zero handle leaves the form where it was, rather than reparenting onto nothing.
  if (IsWindow(parent) == 0) return;
  SetParent(window, parent);
  RECT client{};
  GetClientRect(parent, &client);
  // The form fills the holder's client area from its top-left corner and repaints.
  MoveWindow(window, 0, 0, client.right - client.left, client.bottom - client.top, 1);
  ShowWindow(window, SW_SHOW);
}

void THostExternalForm::DetachFromParent() {
  if (HWND window = Window()) {
    ShowWindow(window, SW_HIDE);
    SetParent(window, nullptr);
  }
}

// Reports the window's rectangle relative to its parent's window rectangle, or to the screen when
// unparented. With no window, all four values are zero.
void THostExternalForm::GetBounds(InOut<int32_t> left, InOut<int32_t> top, InOut<int32_t> width,
                                  InOut<int32_t> height) {
  RECT r{};
  if (HWND window = Window()) {
    GetWindowRect(window, &r);
    if (HWND parent = GetParent(window)) {
      RECT p{};
      GetWindowRect(parent, &p);
      r = {r.left - p.left, r.top - p.top, r.right - p.left, r.bottom - p.top};
    }
  }
  left.Set(r.left);
  top.Set(r.top);
  width.Set(r.right - r.left);
  height.Set(r.bottom - r.top);
}

std::string THostExternalForm::GetCaption() {
  HWND window = Window();
  if (window == nullptr) return {};
  // The caption is read into a fixed buffer of 256 UTF-16 units, so longer captions come back cut
  // to 255.
  char16_t text[256] = {};
  const int32_t n = GetWindowTextW(window, text, 256);
  // A negative count is clamped to zero, giving an empty string.
  return Utf16ToUtf8(std::u16string(text, static_cast<size_t>(std::max(n, 0))));
}

int64_t THostExternalForm::GetHandle() {
  // This is zero when there is no window.
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(Window()));
}

void THostExternalForm::Hide() {
  if (HWND window = Window()) ShowWindow(window, SW_HIDE);
}

void THostExternalForm::Show() {
  if (HWND window = Window()) ShowWindow(window, SW_SHOW);
}

void THostExternalForm::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (HWND window = Window())
    MoveWindow(window, left, top, std::max(width, 0), std::max(height, 0), 1);
}

// Returns false for an empty or unknown pin, leaving the selection unchanged. Otherwise it routes
// the new selection through Selected so the listener hears of it.
bool THostExternalForm::Click(const std::string& pin, bool add) {
  const std::string key = UpperCase(Trim(pin));
  if (key.empty() || !Shows(key)) return false;
  std::set<std::string> selection{key};
  if (add) {
    selection = Selection();
    // With add, the pin is toggled. For example, with {A1, B2} selected, Ctrl-clicking B2 leaves
    // {A1}.
    if (!selection.insert(key).second) selection.erase(key);
  }
  std::string list;
  // The set keeps the pins in sorted, upper-cased order, joined by commas.
  for (const std::string& p : selection) list += (list.empty() ? "" : ",") + p;
  Selected(list);
  return true;
}

void THostExternalForm::SetFocus() {
  // Focus goes only to a visible window.
  if (HWND window = Window(); window != nullptr && IsWindowVisible(window) != 0) ::SetFocus(window);
}

// ---- painter views

THostPainterView::THostPainterView(const HostStatePtr& state,
                                   std::shared_ptr<LibraryCache> libraries)
    : THostExternalForm(state, "SchComponentPainterView", "Component"),
      FLibraries(std::move(libraries)) {}

const DispatchTable& THostPainterView::Table() {
  using C = THostPainterView;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::painter::DrawComponent, C, DrawComponent),
      MORVEL_DISP(id::painter::HighlightPins, C, HighlightPins),
      MORVEL_DISP(id::painter::ShowSpecifiedPinsOnly, C, ShowSpecifiedPinsOnly),
      MORVEL_DISP(id::painter::ShowPinsAsSelected, C, ShowPinsAsSelected),
      MORVEL_DISP(id::painter::RenameSpecifiedPins, C, RenameSpecifiedPins),
      MORVEL_DISP(id::painter::SetPinSelectionListener, C, SetPinSelectionListener));
  // PainterView chains to ExternalForm's table, so the window members answer too.
  static const DispatchTable table(kEntries, {"PainterView"}, &THostExternalForm::Table());
  return table;
}

// Clears every field and the marks first, so a failure below leaves an empty drawing that carries
// only Problem. Part is 1-based.
void THostPainterView::DrawComponent(const std::string& name, const std::string& library,
                                     int32_t part) {
  Component = name;
  Library = library;
  Part = part;
  PartCount = 0;
  PartName.clear();
  Pins.clear();
  Problem.clear();
  // Marks are reset even when loading fails, so highlights and renames from the previous component
  // never carry over.
  Marks.Reset({});
  Redrawn();
  try {
    const auto lib = FLibraries->Get(library);
    const LibComponentData* component = lib->FindComponent(name);
    if (component == nullptr) {
      Problem = "no component " + name + " in " + library;
      return;
    }
    const std::vector<PartData>& parts = lib->PartsOf(*component);
    PartCount = static_cast<int32_t>(parts.size());
    // Part 0, negative parts, and parts beyond the count are refused with a message naming the
    // real count.
    if (part < 1 || static_cast<size_t>(part) > parts.size()) {
      Problem = "component " + name + " has no part " + std::to_string(part) + " (it has " +
                std::to_string(parts.size()) + ")";
      return;
    }
    PartName = parts[static_cast<size_t>(part - 1)].Name;
    Pins = parts[static_cast<size_t>(part - 1)].Pins;
    std::vector<std::string> numbers;
    numbers.reserve(Pins.size());
    for (const SymbolPinData& pin : Pins) numbers.push_back(pin.Number);
    // Marks are indexed by the part's pin numbers in drawing order, matching the order used by
    // Lines and Drawing.
    Marks.Reset(numbers);
  } catch (const DesignFileError& e) {
    Problem = e.what();
  }
}

void THostPainterView::HighlightPins(const std::string& pins, int32_t colour,
                                     int32_t secondColour) {
  // Highlights replace earlier ones; see PinMarks::Highlight.
  Marks.Highlight(pins, colour, secondColour);
}

void THostPainterView::ShowSpecifiedPinsOnly(const std::string& pins) {
  // Once set, the show-only filter stays on until the next DrawComponent resets the marks.
  Marks.ShowOnly = true;
  Marks.Shown = ParsePinList(pins);
}

void THostPainterView::ShowPinsAsSelected(const std::string& pins) {
  Marks.Selected = ParsePinList(pins);
}

void THostPainterView::RenameSpecifiedPins(const std::string& parameters) {
  const TParameterList list(parameters);
  // Every call replaces all renames. Keys are upper-cased pin numbers and values are the new
  // names.
  Marks.Names.clear();
  for (size_t i = 0; i < list.Count(); ++i)
    Marks.Names[UpperCase(list.Item(i).Name())] = list.Item(i).Value();
}

std::vector<std::string> THostPainterView::Lines() {
  // Before any DrawComponent call there is only a placeholder line.
  if (Component.empty()) return {"(nothing drawn)"};
  std::string head = Component + ", part " + std::to_string(Part);
  if (PartCount > 0) head += " of " + std::to_string(PartCount);
  if (!PartName.empty()) head += " \"" + PartName + "\"";
  // The pin count is given only when loading succeeded. Otherwise the problem follows on its own
  // line.
  if (Problem.empty()) head += ": " + std::to_string(Pins.size()) + " pins";
  std::vector<std::string> lines{head + ", from " +
                                 std::filesystem::path(Library).filename().string()};
  if (!Problem.empty()) lines.push_back(Problem);
  std::vector<std::pair<std::string, std::string>> pins;
  pins.reserve(Pins.size());
  for (const SymbolPinData& pin : Pins) pins.emplace_back(pin.Number, pin.Name);
  for (std::string& line : Marks.Account(pins, "pin")) lines.push_back(std::move(line));
  return lines;
}

// A symbol's part: its pins in drawing order, [number, name]; the page lays them out.
std::string THostPainterView::Drawing() {
  std::vector<std::string_view> numbers;
  numbers.reserve(Pins.size());
  for (const SymbolPinData& pin : Pins) numbers.emplace_back(pin.Number);
  // The shape text depends only on the drawn part, so it is built once, while FShapes is empty.
  // The marks are recomputed on every call.
  if (FShapes.empty()) {
    std::string title = Component;
    if (!Component.empty()) title += ", part " + std::to_string(Part);
    if (PartCount > 0) title += " of " + std::to_string(PartCount);
    if (!PartName.empty()) title += " " + PartName;
    FShapes = ",\"role\":\"symbol\",\"drawn\":" + TDescription::Quote(title) + ",\"pins\":[";
    for (size_t i = 0; i < Pins.size(); ++i)
      FShapes += (i > 0 ? ",[" : "[") + TDescription::Quote(Pins[i].Number) + "," +
                 TDescription::Quote(Pins[i].Name) + "]";
    FShapes += "]";
  }
  return FShapes + Marks.Drawing(numbers);
}

void THostPainterView::Selected(const std::string& pins) {
  Marks.Selected = ParsePinList(pins);
  // The listener gets the list as given, not the parsed set.
  if (FListener) Call(FListener, id::selection::ComponentPinsSelected, pins);
}

bool THostPainterView::Shows(const std::string& pin) const {
  if (!Marks.Visible(pin)) return false;
  // The pin must also be drawn on this part, compared with SameText.
  for (const SymbolPinData& p : Pins)
    if (SameText(p.Number, pin)) return true;
  return false;
}

// ---- footprint forms

namespace {

// The footprint forms alive, so that an editor call is checked to name one.
std::set<THostFootprintForm*>& LiveFootprintForms() {
  // A function-local static, so the set exists before the first form registers, whatever the order
  // of static initialisation.
  static std::set<THostFootprintForm*> forms;
  return forms;
}

}  // namespace

THostFootprintForm::THostFootprintForm(const HostStatePtr& state)
    : THostExternalForm(state, "PcbLibModelEditorView", "Footprint") {
  // Each form registers itself while alive and removes itself on destruction, so
  // THostModelEditor::Form only ever resolves to a living form.
  LiveFootprintForms().insert(this);
}

THostFootprintForm::~THostFootprintForm() {
  LiveFootprintForms().erase(this);
}

const DispatchTable& THostFootprintForm::Table() {
  // There are no members of its own: the form answers ModelEditorForm with the ExternalForm
  // members.
  static const DispatchTable table({"ModelEditorForm"}, &THostExternalForm::Table());
  return table;
}

std::vector<std::string> THostFootprintForm::Lines() {
  if (Footprint.empty()) return {"(nothing drawn)"};
  std::string head =
      "footprint " + Footprint + " from " + std::filesystem::path(DataFile).filename().string();
  // The ball count and grid appear only when the footprint loaded; otherwise Problem gets its own
  // line.
  if (Problem.empty())
    head += ": " + std::to_string(Drawn.Pads.size()) + " balls in a " + DescribeBallGrid(Drawn);
  std::vector<std::string> lines{head};
  if (!Problem.empty()) lines.push_back(Problem);
  std::vector<std::pair<std::string, std::string>> pads;
  pads.reserve(Drawn.Pads.size());
  // Pads carry no names, so the account lists numbers alone.
  for (const PadData& pad : Drawn.Pads) pads.emplace_back(pad.Number, std::string());
  for (std::string& line : Marks.Account(pads, "ball")) lines.push_back(std::move(line));
  return lines;
}

// A footprint: its grid, pad 1's place, and each ball as [number, row, column] from the top
// left, as the package is seen from above.
std::string THostFootprintForm::Drawing() {
  std::vector<std::string_view> numbers;
  numbers.reserve(Drawn.Pads.size());
  for (const PadData& pad : Drawn.Pads) numbers.emplace_back(pad.Number);
  // The grid and ball places are built once, while FShapes is empty, and the marks are added fresh
  // on each call.
  if (FShapes.empty()) {
    const BallGrid grid = BallGridOf(Drawn);
    FShapes = ",\"role\":\"footprint\",\"drawn\":" + TDescription::Quote(Footprint) +
              ",\"grid\":[" + std::to_string(grid.Rows) + "," + std::to_string(grid.Columns) +
              "],\"pin1\":";
    if (Drawn.Pin1) {
      // Pin 1's cell is given in the same row and column terms as the balls, or null when
      // unmarked.
      const auto [row, column] = grid.PlaceOf(Drawn.Pin1->X, Drawn.Pin1->Y);
      FShapes += "[" + std::to_string(row) + "," + std::to_string(column) + "]";
    } else {
      FShapes += "null";
    }
    FShapes += ",\"balls\":[";
    for (size_t i = 0; i < Drawn.Pads.size(); ++i) {
      const auto [row, column] = grid.PlaceOf(Drawn.Pads[i].X, Drawn.Pads[i].Y);
      FShapes += (i > 0 ? ",[" : "[") + TDescription::Quote(Drawn.Pads[i].Number) + "," +
                 std::to_string(row) + "," + std::to_string(column) + "]";
    }
    FShapes += "]";
  }
  return FShapes + Marks.Drawing(numbers);
}

void THostFootprintForm::Selected(const std::string& pins) {
  Marks.Selected = ParsePinList(pins);
  // Uses the listener set through the model editor, not one of its own.
  if (Listener) Call(Listener, id::selection::ModelPinsSelected, pins);
}

bool THostFootprintForm::Shows(const std::string& pin) const {
  if (!Marks.Visible(pin)) return false;
  for (const PadData& pad : Drawn.Pads)
    if (SameText(pad.Number, pin)) return true;
  return false;
}

namespace {

// ---- schematic server

class THostLibComponent : public THostObject {
 public:
  // Holds a name and part count captured once. A component not found, or a library that failed to
  // load, gives zero parts.
  THostLibComponent(const HostStatePtr& state, std::string name, int32_t parts)
      : THostObject(state), FName(std::move(name)), FParts(parts) {}
  int32_t GetPartCount() { return FParts; }
  std::string GetName() { return FName; }
  static const DispatchTable& Table() {
    using C = THostLibComponent;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(id::libcomponent::GetPartCount, C, GetPartCount),
                        MORVEL_DISP(id::libcomponent::GetName, C, GetName));
    static const DispatchTable table(kEntries, {"LibraryComponent"}, &THostObject::Table());
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  std::string FName;
  int32_t FParts;
};

class THostSchServer : public THostObject {
 public:
  THostSchServer(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries)
      : THostObject(state), FLibraries(std::move(libraries)) {}
  // The flag is only stored and reported back.
  void SetLiveHighlighting(bool on) { FLive = on; }
  bool IsLiveHighlighting() { return FLive; }
  DispatchPtr GetLibraryComponent(const std::string& name, const std::string& library) {
    int32_t parts = 0;
    // A load error is reported to the host and still yields a container, one with zero parts.
    try {
      const auto lib = FLibraries->Get(library);
      if (const LibComponentData* c = lib->FindComponent(name))
        parts = static_cast<int32_t>(lib->PartsOf(*c).size());
    } catch (const DesignFileError& e) {
      ReportHostMessage(*State(), std::string("Schematic server: ") + e.what());
    }
    auto container = MakeHostObject<THostLibComponent>(State(), name, parts);
    // The server keeps a reference to each container until FreeLibraryComponent hands it back.
    FOutstanding.push_back(DispatchOf(container));
    return DispatchOf(container);
  }
  void FreeLibraryComponent(const DispatchPtr& container) {
    const auto it = std::find(FOutstanding.begin(), FOutstanding.end(), container);
    // A nil container, one this server never made, or one already freed raises E_INVALIDARG.
    if (!container || it == FOutstanding.end())
      throw OleError(E_INVALIDARG, "FreeLibraryComponent takes a container this server handed out");
    FOutstanding.erase(it);
  }
  DispatchPtr CreatePainterView() {
    // Each call makes a new view that shares this server's library cache.
    return DispatchOf(MakeHostObject<THostPainterView>(State(), FLibraries));
  }
  static const DispatchTable& Table() {
    using C = THostSchServer;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(id::schserver::SetLiveHighlighting, C, SetLiveHighlighting),
                        MORVEL_DISP(id::schserver::IsLiveHighlighting, C, IsLiveHighlighting),
                        MORVEL_DISP(id::schserver::GetLibraryComponent, C, GetLibraryComponent),
                        MORVEL_DISP(id::schserver::FreeLibraryComponent, C, FreeLibraryComponent),
                        MORVEL_DISP(id::schserver::CreatePainterView, C, CreatePainterView));
    // The server answers as both SchServer and ServerModule.
    static const DispatchTable table(kEntries, {"SchServer", "ServerModule"},
                                     &THostObject::Table());
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  std::shared_ptr<LibraryCache> FLibraries;
  bool FLive = false;
  // Containers handed out and not yet handed back.
  std::vector<DispatchPtr> FOutstanding;
};

// ---- PCB server

class THostPcbServer : public THostObject {
 public:
  THostPcbServer(const HostStatePtr& state, ComPtr<THostWorkspace> workspace)
      : THostObject(state), FWorkspace(std::move(workspace)) {}
  // Live highlighting is tracked per document path. Starting it twice keeps a single entry.
  void StartLiveHighlighting(const std::string& path) { FLive.insert(Key(Document(path))); }
  void EndLiveHighlighting(const std::string& path) {
    THostDocument* document = Document(path);
    // Ending it clears the state of every net in the document's current compile, if there is one.
    FLive.erase(Key(document));
    if (document->Objects)
      for (TDesignNet* net : document->Objects->Nets) net->LiveHighlightState = 0;
  }
  // Each refresh only increments a per-document count.
  void RefreshLiveHighlighting(const std::string& path) { ++FRefreshes[Key(Document(path))]; }
  // An unknown or non-PCB path raises an error rather than answering false.
  bool IsLiveHighlighting(const std::string& path) { return FLive.count(Key(Document(path))) > 0; }
  static const DispatchTable& Table() {
    using C = THostPcbServer;
    static constexpr auto kEntries = DispatchEntries(
        MORVEL_DISP(id::pcbserver::StartLiveHighlighting, C, StartLiveHighlighting),
        MORVEL_DISP(id::pcbserver::EndLiveHighlighting, C, EndLiveHighlighting),
        MORVEL_DISP(id::pcbserver::RefreshLiveHighlighting, C, RefreshLiveHighlighting),
        MORVEL_DISP(id::pcbserver::IsLiveHighlighting, C, IsLiveHighlighting));
    static const DispatchTable table(kEntries, {"PCBServer", "ServerModule"},
                                     &THostObject::Table());
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  // Resolves the path through the workspace, then accepts it only if it is the same object as an
  // open document whose kind is "PCB".
  THostDocument* Document(const std::string& path) {
    const DispatchPtr found = FWorkspace->GetDocumentByPath(path);
    for (const auto& project : FWorkspace->Projects())
      for (const auto& d : project->Documents())
        if (found && d->AsDispatch() == found.Get() && d->Kind == "PCB") return d.Get();
    throw OleError(E_INVALIDARG, "No open PCB document " + path);
  }
  // Documents are keyed by their path string as stored, so start, end and refresh agree on the
  // key.
  static std::string Key(const THostDocument* d) { return d->Path().string(); }
  ComPtr<THostWorkspace> FWorkspace;
  std::set<std::string> FLive;
  std::map<std::string, int32_t> FRefreshes;
};

// ---- model types and the footprint editor

class THostModelEditor : public THostObject {
 public:
  THostModelEditor(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries)
      : THostObject(state), FLibraries(std::move(libraries)) {}
  // Each call makes a new form, which registers itself in LiveFootprintForms.
  DispatchPtr GetExternalForm() { return DispatchOf(MakeHostObject<THostFootprintForm>(State())); }
  // Resets the form completely before loading, so a failure leaves an empty footprint with only
  // Problem set.
  void DrawModel(const DispatchPtr& form, const std::string& name, const std::string& file) {
    THostFootprintForm& f = Form(form);
    f.Footprint = name;
    f.DataFile = file;
    f.Drawn = FootprintData();
    f.Problem.clear();
    f.Marks.Reset({});
    f.Redrawn();
    try {
      const auto lib = FLibraries->Get(file);
      if (const FootprintData* fp = lib->FindFootprint(name)) {
        // The footprint is copied into the form, so later reloads of the library do not change
        // what is drawn.
        f.Drawn = *fp;
        std::vector<std::string> numbers;
        numbers.reserve(fp->Pads.size());
        for (const PadData& pad : fp->Pads) numbers.push_back(pad.Number);
        // Marks are indexed by pad number in the footprint's pad order, matching Lines and
        // Drawing.
        f.Marks.Reset(numbers);
      } else {
        f.Problem = "no footprint " + name + " in " + file;
      }
    } catch (const DesignFileError& e) {
      f.Problem = e.what();
    }
  }
  void HighlightPins(const DispatchPtr& form, const std::string& pins, int32_t colour,
                     int32_t secondColour) {
    Form(form).Marks.Highlight(pins, colour, secondColour);
  }
  void ShowSpecifiedPinsOnly(const DispatchPtr& form, const std::string& pins) {
    PinMarks& m = Form(form).Marks;
    // Same rule as the painter view: the filter stays on until the next DrawModel.
    m.ShowOnly = true;
    m.Shown = ParsePinList(pins);
  }
  void ShowPinsAsSelected(const DispatchPtr& form, const std::string& pins) {
    Form(form).Marks.Selected = ParsePinList(pins);
  }
  void RegisterSelectionChangedListener(const DispatchPtr& form, const DispatchPtr& listener) {
    // A nil listener silences notifications, because Selected checks it before calling.
    Form(form).Listener = listener;
  }
  static const DispatchTable& Table() {
    using C = THostModelEditor;
    namespace e = id::modeleditor;
    static constexpr auto kEntries = DispatchEntries(
        MORVEL_DISP(e::GetExternalForm, C, GetExternalForm),
        MORVEL_DISP(e::DrawModel, C, DrawModel), MORVEL_DISP(e::HighlightPins, C, HighlightPins),
        MORVEL_DISP(e::ShowSpecifiedPinsOnly, C, ShowSpecifiedPinsOnly),
        MORVEL_DISP(e::ShowPinsAsSelected, C, ShowPinsAsSelected),
        MORVEL_DISP(e::RegisterSelectionChangedListener, C, RegisterSelectionChangedListener));
    // One editor answers as both ModelEditor and HighlightingModelEditor.
    static const DispatchTable table(kEntries, {"ModelEditor", "HighlightingModelEditor"},
                                     &THostObject::Table());
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  // Maps a dispatch pointer back to one of the living footprint forms by linear search. A nil
  // pointer, or any other object, raises E_INVALIDARG.
  static THostFootprintForm& Form(const DispatchPtr& form) {
    for (THostFootprintForm* f : LiveFootprintForms())
      if (form && f->AsDispatch() == form.Get()) return *f;
    throw OleError(E_INVALIDARG, "The model editor was given a form that is not one of its own");
  }
  std::shared_ptr<LibraryCache> FLibraries;
};

class THostModelType : public THostObject {
 public:
  THostModelType(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries)
      : THostObject(state),
        FEditor(MakeHostObject<THostModelEditor>(state, std::move(libraries))) {}
  std::string GetName() { return "PCBLIB"; }
  std::string GetServerName() { return "PCB"; }
  DispatchPtr GetEditor() { return DispatchOf(FEditor); }
  static const DispatchTable& Table() {
    using C = THostModelType;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(id::modeltype::GetName, C, GetName),
                        MORVEL_DISP(id::modeltype::GetServerName, C, GetServerName),
                        MORVEL_DISP(id::modeltype::GetEditor, C, GetEditor));
    static const DispatchTable table(kEntries, {"ModelType"}, &THostObject::Table());
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  ComPtr<THostModelEditor> FEditor;
};

class THostModelTypeManager : public THostObject {
 public:
  THostModelTypeManager(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries)
      : THostObject(state), FPcbLib(MakeHostObject<THostModelType>(state, std::move(libraries))) {}
  // The host knows one model type: footprints ("PCBLIB").
  DispatchPtr GetModelType(const std::string& name) {
    // The name is compared with SameText; any other model type answers nil.
    return SameText(name, "PCBLIB") ? DispatchOf(FPcbLib) : nullptr;
  }
  static const DispatchTable& Table() {
    using C = THostModelTypeManager;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(id::modeltypes::GetModelType, C, GetModelType));
    static const DispatchTable table(kEntries, {"ModelTypeManager"}, &THostObject::Table());
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  ComPtr<THostModelType> FPcbLib;
};

// ---- integrated library manager

class THostLibraryManager : public THostObject {
 public:
  THostLibraryManager(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries)
      : THostObject(state), FLibraries(std::move(libraries)) {}

  // Searches installed libraries in install order and reports the first that holds the component;
  // both out values get that file. A bare file name matches any installed file of that name, a
  // name with a folder must match the whole normalised path, and an empty library searches all.
  bool FindComponent(const std::string& name, const std::string& library,
                     InOut<std::string> symbolLibrary, InOut<std::string> found) {
    symbolLibrary.Set({});
    found.Set({});
    const std::filesystem::path wanted(library);
    for (const auto& file : State()->InstalledLibraries) {
      if (!library.empty() && !SameText(file.filename().string(), wanted.filename().string()))
        continue;
      if (!library.empty() && wanted.has_parent_path() &&
          file.lexically_normal() != wanted.lexically_normal())
        continue;
      try {
        const auto lib = FLibraries->Get(file);
        // Footprint libraries are skipped even when the name would match.
        if (lib->Kind == LibraryKind::Footprints || lib->FindComponent(name) == nullptr) continue;
      } catch (const DesignFileError& e) {
        // An unreadable library is reported and skipped, so the search goes on to the next one.
        ReportHostMessage(*State(), std::string("Library manager: ") + e.what());
        continue;
      }
      symbolLibrary.Set(file.string());
      found.Set(file.string());
      return true;
    }
    return false;
  }

  std::string GetComponentModel(const std::string& name, const std::string& library,
                                const std::string& modelType, int32_t index) {
    // Only PCBLIB models at index 0 exist, since a component carries one footprint name.
    if (!SameText(modelType, "PCBLIB") || index != 0) return {};
    try {
      const auto lib = FLibraries->Get(library);
      const LibComponentData* c = lib->FindComponent(name);
      return c != nullptr ? c->Footprint : std::string();
    } catch (const DesignFileError& e) {
      ReportHostMessage(*State(), std::string("Library manager: ") + e.what());
      return {};
    }
  }

  std::string GetModelDatafilePath(const std::string& library, const std::string& model,
                                   const std::string& modelType) {
    if (!SameText(modelType, "PCBLIB")) return {};
    try {
      const auto lib = FLibraries->Get(library);
      // Answers the library's own path when it holds the footprint, else an empty string.
      return lib->FindFootprint(model) != nullptr ? library : std::string();
    } catch (const DesignFileError& e) {
      ReportHostMessage(*State(), std::string("Library manager: ") + e.what());
      return {};
    }
  }

  bool InstallLibrary(const std::string& path) {
    HostStatePtr s = State();
    std::filesystem::path file(path);
    // A relative path is resolved under the install folder's Library folder, then normalised
    // before it is compared.
    if (file.is_relative()) file = s->InstallFolder / "Library" / file;
    file = file.lexically_normal();
    for (const auto& installed : s->InstalledLibraries)
      if (installed == file) return true;
    try {
      // Loading here checks that the file parses and warms the cache. A library that fails is
      // reported and not added.
      FLibraries->Get(file);
    } catch (const DesignFileError& e) {
      ReportHostMessage(*s, std::string(e.what()) + "; the library is not installed");
      return false;
    }
    s->InstalledLibraries.push_back(file);
    return true;
  }

  int32_t GetInstalledLibraryCount() {
    return static_cast<int32_t>(State()->InstalledLibraries.size());
  }
  std::string GetInstalledLibrary(int32_t index) {
    const auto& list = State()->InstalledLibraries;
    // An index out of range gives an empty string rather than an error.
    return index < 0 || static_cast<size_t>(index) >= list.size()
               ? std::string()
               : list[static_cast<size_t>(index)].string();
  }

  static const DispatchTable& Table() {
    using C = THostLibraryManager;
    namespace l = id::libraries;
    static constexpr auto kEntries =
        DispatchEntries(MORVEL_DISP(l::FindComponent, C, FindComponent),
                        MORVEL_DISP(l::GetComponentModel, C, GetComponentModel),
                        MORVEL_DISP(l::GetModelDatafilePath, C, GetModelDatafilePath),
                        MORVEL_DISP(l::InstallLibrary, C, InstallLibrary),
                        MORVEL_DISP(l::GetInstalledLibraryCount, C, GetInstalledLibraryCount),
                        MORVEL_DISP(l::GetInstalledLibrary, C, GetInstalledLibrary));
    static const DispatchTable table(kEntries, {"IntegratedLibraryManager"}, &THostObject::Table());
    return table;
  }
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  std::shared_ptr<LibraryCache> FLibraries;
};

}  // namespace

// The factories below give each server as a dispatch pointer; the library-based ones share the
// cache passed in.
DispatchPtr MakeSchServer(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries) {
  return DispatchOf(MakeHostObject<THostSchServer>(state, std::move(libraries)));
}

DispatchPtr MakePcbServer(const HostStatePtr& state, const ComPtr<THostWorkspace>& workspace) {
  return DispatchOf(MakeHostObject<THostPcbServer>(state, workspace));
}

DispatchPtr MakeModelTypeManager(const HostStatePtr& state,
                                 std::shared_ptr<LibraryCache> libraries) {
  return DispatchOf(MakeHostObject<THostModelTypeManager>(state, std::move(libraries)));
}

DispatchPtr MakeLibraryManager(const HostStatePtr& state, std::shared_ptr<LibraryCache> libraries) {
  return DispatchOf(MakeHostObject<THostLibraryManager>(state, std::move(libraries)));
}

}  // namespace morvel::host
