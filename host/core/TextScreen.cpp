// The text screen over the window system and the describe message.
#include "core/TextScreen.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "core/TerminalText.h"
#include "sdk/Controls.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace {

using nlohmann::json;

// A screen that keeps growing while it is read (windows made by the descriptions) stops here.
constexpr size_t kMaxWindows = 100000;

// Parsing with exceptions off turns text that is not JSON into a discarded value. That, or any
// JSON that is not an object, becomes null. Every lookup below then finds nothing, and the window
// shows only what the window system itself reports.
json ReadDescription(HWND window) {
  json description = json::parse(DescribeWindow(window), nullptr, false);
  return description.is_object() ? description : json();
}

// A value as text whatever its JSON type: descriptions come from other modules.
std::string Text(const json& value) {
  // Strings give their bare text; numbers, booleans, arrays and objects give their JSON text, e.g.
  // 3 gives "3" and true gives "true".
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string Quoted(const std::string& text) {
  return "\"" + Printable(text) + "\"";
}

// Only a JSON true counts: the string "true" or the number 1 reads as false.
bool IsTrue(const json& d, const char* key) {
  const auto it = d.find(key);
  return it != d.end() && it->is_boolean() && it->get<bool>();
}

std::string Field(const json& d, const char* key) {
  const auto it = d.find(key);
  // A missing key and a JSON null both give the empty string, so callers test only for emptiness.
  return it != d.end() && !it->is_null() ? Text(*it) : std::string();
}

int64_t Number(const json& d, const char* key, int64_t fallback) {
  const auto it = d.find(key);
  // Only a JSON integer is taken. A float such as 2.0 or a string such as "2" gives the fallback.
  return it != d.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
}

const json* Array(const json& d, const char* key) {
  const auto it = d.find(key);
  return it != d.end() && it->is_array() ? &*it : nullptr;
}

void Line(std::string& out, size_t depth, const std::string& text) {
  out.append(depth * 2, ' ');
  out += text;
  out += '\n';
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? separator : "") + parts[i];
  return text;
}

// A tree list: each band with its shown columns, then the rows that show, a level deeper per
// tree level, their cells in column order and their marks.
void PrintTreeList(std::string& out, const json& d, const json& nodes, size_t depth) {
  // Band lines print only when the description has both arrays. A column joins band b when its
  // "band" number equals b's position in "bands" and it is marked visible; a column with no band
  // number gets -1 and joins none.
  const json* bands = Array(d, "bands");
  const json* columns = Array(d, "columns");
  if (bands != nullptr && columns != nullptr) {
    for (size_t b = 0; b < bands->size(); ++b) {
      std::vector<std::string> shown;
      for (const json& c : *columns) {
        if (!c.is_object() || !IsTrue(c, "visible") ||
            Number(c, "band", -1) != static_cast<int64_t>(b))
          continue;
        std::string text = Quoted(Field(c, "caption"));
        if (const std::string sort = Field(c, "sort"); !sort.empty())
          text += " (sorted " + Printable(sort) + ")";
        shown.push_back(text);
      }
      const json& band = (*bands)[b];
      Line(out, depth,
           "band " + Quoted(band.is_object() ? Field(band, "caption") : std::string()) + ": " +
               Joined(shown, ", "));
    }
  }
  for (const json& node : nodes) {
    if (!node.is_object()) continue;
    std::vector<std::string> cells;
    if (const json* values = Array(node, "cells"))
      for (const json& v : *values) cells.push_back(Quoted(Text(v)));
    std::vector<std::string> marks;
    // The "children" value is shown as text, usually a count, e.g. 3 children collapsed gives "3
    // below, collapsed"; a row without the key gets no such mark.
    if (node.contains("children"))
      marks.push_back(Printable(Field(node, "children")) + " below, " +
                      (IsTrue(node, "expanded") ? "expanded" : "collapsed"));
    for (const char* mark : {"selected", "focused", "grey"})
      if (IsTrue(node, mark)) marks.push_back(mark);
    std::string text = "row " + Joined(cells, " | ");
    if (!marks.empty()) text += "  (" + Joined(marks, "; ") + ")";
    // The tree level is clamped to 0..16, so a negative or huge level from another module cannot
    // drop the row outside its list or indent it without bound.
    Line(out, depth + static_cast<size_t>(std::clamp<int64_t>(Number(node, "level", 0), 0, 16)),
         text);
  }
}

void PrintWindow(std::string& out, HWND window, size_t depth) {
  const json d = ReadDescription(window);
  const std::string role = Field(d, "role");
  // An edit or memo shows its text as a content line below the header instead of as a quoted
  // caption in it, so long text does not swell the header line.
  const bool editor = role == "edit" || role == "memo";
  // The described class wins; when it is missing or empty, the window system's class name is used.
  std::string header = d.contains("class") ? Printable(Field(d, "class")) : "";
  if (header.empty()) header = Printable(WindowClassName(window));
  if (const std::string name = Field(d, "name"); !name.empty()) header += " " + Printable(name);
  const std::string caption = WindowText(window);
  if (!caption.empty() && !editor) header += " " + Quoted(caption);

  std::vector<std::string> state;
  // "hidden" comes from the window's own WS_VISIBLE style, so a window whose parent is hidden but
  // whose own style is visible shows no mark.
  if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) == 0) state.push_back("hidden");
  if (IsWindowEnabled(window) == 0) state.push_back("disabled");
  // When a description has "lit", it decides alone: a lit of false also suppresses "checked".
  if (d.contains("lit")) {
    if (IsTrue(d, "lit")) state.push_back("lit");
  } else if (IsTrue(d, "checked")) {
    state.push_back("checked");
  }
  if (GetFocus() == window) state.push_back("focused");
  if (IsTrue(d, "modal")) state.push_back("modal");
  if (IsTrue(d, "collapsed")) state.push_back("collapsed");
  if (IsTrue(d, "readonly")) state.push_back("read-only");
  if (!state.empty()) {
    header += " [";
    for (size_t i = 0; i < state.size(); ++i) header += (i > 0 ? ", " : "") + state[i];
    header += "]";
  }
  Line(out, depth, header);

  const size_t inner = depth + 1;
  // Any one of the four keys prints the instrument line with all four, the missing ones as empty
  // text.
  if (d.contains("title") || d.contains("jtag") || d.contains("port") || d.contains("core")) {
    Line(out, inner,
         "title " + Quoted(Field(d, "title")) + ", JTAG " + Printable(Field(d, "jtag")) +
             ", port " + Printable(Field(d, "port")) + ", core " + Quoted(Field(d, "core")));
  }
  if (const json* items = Array(d, "items")) {
    // The default of -1 matches no index, so without "index" no item is marked selected.
    const int64_t selected = Number(d, "index", -1);
    for (size_t i = 0; i < items->size(); ++i) {
      // Menus describe their items as objects; their caption is what shows.
      const json& item = (*items)[i];
      const std::string text =
          item.is_object() && item.contains("caption") ? Text(item["caption"]) : Text(item);
      Line(out, inner,
           "item " + Quoted(text) +
               (static_cast<int64_t>(i) == selected ? std::string(" (selected)") : ""));
    }
  }
  if (const json* tabs = Array(d, "tabs")) {
    const int64_t active = Number(d, "active", -1);
    for (size_t i = 0; i < tabs->size(); ++i)
      Line(out, inner,
           "tab " + Quoted(Text((*tabs)[i])) +
               (static_cast<int64_t>(i) == active ? std::string(" (active)") : ""));
  }
  if (const json* rows = Array(d, "rows")) {
    // A property grid: category rows as [Section], the others as Name = value with their marks.
    for (const json& row : *rows) {
      if (!row.is_object()) continue;
      const size_t level =
          inner + static_cast<size_t>(std::clamp<int64_t>(Number(row, "level", 0), 0, 16));
      // A category prints as its caption in brackets and skips the name/value handling; it is
      // marked collapsed unless "expanded" is true.
      if (Field(row, "kind") == "category") {
        Line(out, level,
             "[" + Printable(Field(row, "caption")) + "]" +
                 (IsTrue(row, "expanded") ? std::string() : std::string(" (collapsed)")));
        continue;
      }
      std::string text = Printable(Field(row, "caption")) + " = " + Quoted(Field(row, "value"));
      std::vector<std::string> marks;
      if (IsTrue(row, "readonly")) marks.push_back("read-only");
      // A bold row is reported as "changed".
      if (IsTrue(row, "bold")) marks.push_back("changed");
      if (row.contains("min") && row.contains("max"))
        marks.push_back(Printable(Field(row, "min")) + " to " + Printable(Field(row, "max")));
      if (const json* items = Array(row, "items")) {
        std::string list;
        for (const json& item : *items) list += (list.empty() ? "" : ", ") + Printable(Text(item));
        marks.push_back("one of: " + list);
      }
      if (!marks.empty()) {
        text += "  (";
        for (size_t i = 0; i < marks.size(); ++i) text += (i > 0 ? "; " : "") + marks[i];
        text += ")";
      }
      Line(out, level, text);
    }
  }
  if (const json* nodes = Array(d, "nodes")) PrintTreeList(out, d, *nodes, inner);
  // Described lines take precedence: an editor that lists "lines" prints them and not its window
  // text.
  if (const json* lines = Array(d, "lines")) {
    for (const json& line : *lines) Line(out, inner, "line " + Quoted(Text(line)));
  } else if (editor) {
    Line(out, inner, "text " + Quoted(caption));
  }
}

// "printed" is shared by the caller across every tree it prints, so the window limit counts the
// whole screen, not each tree.
void PrintTree(std::string& out, HWND root, size_t& printed) {
  // Depth first without recursion: a deep tree costs no stack.
  std::vector<std::pair<HWND, size_t>> pending{{root, 0}};
  while (!pending.empty()) {
    const auto [window, depth] = pending.back();
    pending.pop_back();
    // A window destroyed between being queued and being reached is skipped without counting.
    if (IsWindow(window) == 0) continue;  // gone while the screen was read
    // The counter grows before the test, so windows 1 to 100000 print and the next one prints the
    // marker instead. Once the limit is reached, each later tree given the same counter prints
    // only its own marker line.
    if (printed++ >= kMaxWindows) {
      Line(out, depth, "(more windows than the screen shows)");
      return;
    }
    PrintWindow(out, window, depth);
    std::vector<HWND> children;
    // The children are collected first and then pushed in reverse, so the first child is popped
    // first and siblings print in the window system's order.
    for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
      children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.emplace_back(*it, depth + 1);
  }
}

}  // namespace

std::string TextScreen(HWND root) {
  std::string out;
  size_t printed = 0;
  // A handle that is not a window yields an empty string.
  if (IsWindow(root) != 0) PrintTree(out, root, printed);
  return out;
}

std::string TextScreenOfAllWindows() {
  std::string out;
  size_t printed = 0;
  std::vector<HWND> top;
  // All top-level handles are gathered in GW_HWNDNEXT order before any window is described, so a
  // window created while the screen is read is left out.
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
    top.push_back(w);
  for (HWND w : top) PrintTree(out, w, printed);
  return out;
}

}  // namespace morvel::host
