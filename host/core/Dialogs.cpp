// The host's message dialogs and file chooser, as forms a person answers at a screen.
#include "core/Dialogs.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>

#include "core/HostWindows.h"
#include "sdk/Controls.h"
#include "sdk/FormResource.h"
#include "sdk/HostDispIds.h"
#include "sdk/Strings.h"
#include "sdk/TreeList.h"

namespace morvel::host {

namespace fs = std::filesystem;

namespace {

// A dialog of the host: owned by the main window, centred on it.
class THostDialog : public TForm {
 public:
  // The owner handle is used both to centre the dialog and as its modal owner.
  explicit THostDialog(HWND owner) : FOwner(owner) {}
  const char* ClassName() const override { return "THostDialog"; }

  // Centres the dialog on the owner's screen rectangle. For example, an owner spanning left 100 to
  // right 900 and a dialog 420 wide give a left edge of 100 + (800 - 420) / 2 = 290. Nothing moves
  // when there is no owner or its rectangle cannot be read.
  void CentreOnOwner() {
    RECT owner{};
    if (FOwner == nullptr || GetWindowRect(FOwner, &owner) == 0) return;
    SetBounds(owner.left + (owner.right - owner.left - Width()) / 2,
              owner.top + (owner.bottom - owner.top - Height()) / 2, Width(), Height());
  }

 protected:
  // The stored owner is returned only while it is still a window, so the dialog is never tied to a
  // destroyed handle.
  HWND OwnerWindow() override { return IsWindow(FOwner) != 0 ? FOwner : nullptr; }

 private:
  HWND FOwner;
};

// This is both the label's starting height and how much the label and form grow for each extra
// line of message text.
constexpr int32_t kLineHeight = 16;
constexpr size_t kMaxDialogLines = 40;
constexpr size_t kMaxChooserEntries = 5000;

// ModalResult 1 closes the dialog as OK and 2 as Cancel. The label is laid out for one line;
// RunMessageDialog grows it and removes Cancel for every type except a confirmation.
const TFormResource kMessageDialog{"",
                                   420,
                                   96,
                                   bsDialog,
                                   {},
                                   {
                                       {"TLabel", "Label_Text", "", "", 16, 16, 388, kLineHeight},
                                       {"TButton",
                                        "Button_OK",
                                        "",
                                        "OK",
                                        248,
                                        60,
                                        75,
                                        25,
                                        alNone,
                                        akRight | akBottom,
                                        0,
                                        nullptr,
                                        nullptr,
                                        {{"ModalResult", "1"}, {"Default", "True"}}},
                                       {"TButton",
                                        "Button_Cancel",
                                        "",
                                        "Cancel",
                                        329,
                                        60,
                                        75,
                                        25,
                                        alNone,
                                        akRight | akBottom,
                                        1,
                                        nullptr,
                                        nullptr,
                                        {{"ModalResult", "2"}, {"Cancel", "True"}}},
                                   }};

// Open has no ModalResult, so a click on it only runs Button_OpenClick, and the dialog closes only
// when Open() picks a file. Cancel closes it with ModalResult 2.
const TFormResource kFileChooser{
    "",
    560,
    424,
    bsDialog,
    {},
    {
        {"TLabel", "Label_LookIn", "", "Look in:", 8, 11, 60, 17},
        {"TComboBox", "Combo_Folder", "", "", 72, 8, 390, 21, alNone, akLeft | akTop | akRight, 0},
        {"TButton", "Button_Up", "", "&Up", 470, 7, 82, 25, alNone, akTop | akRight, 1,
         "Button_UpClick"},
        {"TLabel", "Label_Folder", "", "", 8, 38, 544, 17, alNone, akLeft | akTop | akRight},
        {"TTreeList", "List_Files", "", "", 8, 58, 544, 290, alNone,
         akLeft | akTop | akRight | akBottom, 2},
        {"TLabel", "Label_Type", "", "Files of type:", 8, 361, 84, 17, alNone, akLeft | akBottom},
        {"TComboBox", "Combo_Filter", "", "", 96, 358, 456, 21, alNone, akLeft | akRight | akBottom,
         3},
        {"TButton",
         "Button_Open",
         "",
         "&Open",
         396,
         391,
         75,
         25,
         alNone,
         akRight | akBottom,
         4,
         "Button_OpenClick",
         nullptr,
         {{"Default", "True"}}},
        {"TButton",
         "Button_Cancel",
         "",
         "Cancel",
         477,
         391,
         75,
         25,
         alNone,
         akRight | akBottom,
         5,
         nullptr,
         nullptr,
         {{"ModalResult", "2"}, {"Cancel", "True"}}},
    }};

// Line breaks as a label shows them; a runaway text is cut.
std::vector<std::string> DialogLines(const std::string& text) {
  // Starts with one empty line, so empty text still gives one line. CRLF counts as a single break
  // and a lone CR or LF as one each. For example, "a\r\nb\n" gives "a", "b" and "".
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  // Only the first kMaxDialogLines lines are kept, and the rest are dropped.
  if (lines.size() > kMaxDialogLines) lines.resize(kMaxDialogLines);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
  return text;
}

const char* DialogCaption(int32_t type) {
  switch (type) {
    case dispid::dialog::Warning: return "Warning";
    case dispid::dialog::Error: return "Error";
    case dispid::dialog::Confirmation: return "Confirm";
    default: return "Information";
  }
}

// ---- the file chooser

struct ChooserEntry {
  std::string Name;
  // The name is as listed in the folder, while Path is canonical. An empty Path means the entry
  // could not be resolved.
  fs::path Path;  // with every link resolved
  bool Folder = false;
  uintmax_t Size = 0;
};

struct FilterItem {
  std::string Name;
  std::string Masks;
};

// Splits on '|' and pairs the parts as name and masks. For example, "Text (*.txt)|*.txt|All|*.*"
// gives two items. An unpaired last part is ignored, and a filter with no pair, such as "", yields
// a single all-files item.
std::vector<FilterItem> ParseFilter(const std::string& filter) {
  std::vector<FilterItem> items;
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar = filter.find('|');; bar = filter.find('|', start)) {
    parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) items.push_back({parts[i], parts[i + 1]});
  if (items.empty()) items.push_back({"All files (*.*)", "*.*"});
  return items;
}

// Any error, such as a path that does not exist or a dangling link, gives an empty path, and Below
// rejects an empty path.
fs::path Canonical(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return ec ? fs::path() : resolved;
}

// Compares whole path components, not characters. So "/a/b" is below "/a", "/a/bc" is not below
// "/a/b", and a folder counts as below itself.
bool Below(const fs::path& folder, const fs::path& path) {
  if (folder.empty() || path.empty()) return false;
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    // A trailing separator reads as an empty last part.
    if (f->empty() && std::next(f) == folder.end()) break;
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

class TFileChooser {
 public:
  // The events are registered before the resource is loaded, so the handler names in kFileChooser
  // can be resolved. filterIndex is one-based and clamped: with two filters, 0 selects the first
  // and 9 selects the second.
  TFileChooser(HWND owner, std::vector<fs::path> roots, const std::string& title,
               const std::string& filter, int32_t filterIndex)
      : FForm(std::make_unique<THostDialog>(owner)),
        FRoots(std::move(roots)),
        FFilters(ParseFilter(filter)) {
    FForm->Name = "FileChooser";
    FForm->RegisterEvent("Button_UpClick", [this](TControl*) { Up(); });
    FForm->RegisterEvent("Button_OpenClick", [this](TControl*) { Open(); });
    LoadFormResource(*FForm, kFileChooser);
    FForm->SetCaption(title.empty() ? std::string("Open") : title);
    // These casts rely on the control names and classes declared in kFileChooser.
    FFolderBox = static_cast<TComboBox*>(FForm->FindChild("Combo_Folder"));
    FFilterBox = static_cast<TComboBox*>(FForm->FindChild("Combo_Filter"));
    FPath = static_cast<TLabel*>(FForm->FindChild("Label_Folder"));
    FList = static_cast<TTreeList*>(FForm->FindChild("List_Files"));
    FList->MultiSelect = false;
    // Without AutoSort, row i stays FEntries[i], and Open maps the selected row back to its entry
    // by that index.
    FList->AutoSort = false;
    FList->AddBand("");
    FList->AddColumn({"Name", "Name", 0, 330});
    FList->AddColumn({"Kind", "Kind", 0, 80});
    FList->AddColumn({"Size", "Size", 0, 100});
    for (const fs::path& root : FRoots) FFolderBox->Items.push_back(root.string());
    for (const FilterItem& item : FFilters) FFilterBox->Items.push_back(item.Name);
    FFilterBox->SetItemIndex(
        std::clamp<int32_t>(filterIndex, 1, static_cast<int32_t>(FFilters.size())) - 1);
    // Choosing another root resets the current folder to that root, while changing the filter only
    // lists the current folder again.
    FFolderBox->OnChange = [this](TControl*) { EnterRoot(FFolderBox->ItemIndex()); };
    FFilterBox->OnChange = [this](TControl*) { List(); };
    FForm->CentreOnOwner();
  }

  // initial names a file, so the chooser starts in that file's canonical parent folder when that
  // folder lies under a root. Otherwise it starts at the first root.
  void StartIn(const std::string& initial) {
    const fs::path start =
        initial.empty() ? fs::path() : Canonical(fs::path(initial).parent_path());
    for (size_t i = 0; i < FRoots.size(); ++i)
      if (!start.empty() && Below(FRoots[i], start)) {
        FRoot = i;
        FFolderBox->SetItemIndex(static_cast<int32_t>(i));
        FFolder = start;
        List();
        return;
      }
    FFolderBox->SetItemIndex(0);
    EnterRoot(0);
  }

  // The result is the canonical path of the chosen file, or an empty string on cancel or when
  // there are no roots.
  std::string Run() {
    if (FRoots.empty()) return {};
    return FForm->ShowModal() == mrOk ? FAnswer.string() : std::string();
  }

 private:
  // Any index outside FRoots is ignored, including -1 when nothing is selected.
  void EnterRoot(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= FRoots.size()) return;
    FRoot = static_cast<size_t>(index);
    FFolder = FRoots[FRoot];
    List();
  }

  // FFolder and the root are both canonical, so the exact comparison stops Up at the root and the
  // current folder never goes above it.
  void Up() {
    if (FFolder == FRoots[FRoot]) return;
    FFolder = FFolder.parent_path();
    List();
  }

  void Open() {
    const std::vector<TTreeListNode*> picked = FList->Selections();
    if (picked.empty()) return;
    // Rows stay in the order of the entries: the list does not sort.
    const std::vector<int64_t> path = FList->PathOf(picked.front());
    // Only a top-level row whose index is inside FEntries counts.
    if (path.size() != 1 || path[0] < 0 || static_cast<size_t>(path[0]) >= FEntries.size()) return;
    const auto index = static_cast<size_t>(path[0]);
    // What was listed may have changed since: it is checked again as it is taken.
    const ChooserEntry entry = FEntries[index];
    const fs::path resolved = Canonical(entry.Path);
    // If the entry now resolves outside the root, the folder is listed again and nothing is
    // opened.
    if (!Below(FRoots[FRoot], resolved)) {
      List();
      return;
    }
    if (entry.Folder) {
      FFolder = resolved;
      List();
      return;
    }
    // Setting ModalResult to mrOk is what ends ShowModal with this answer.
    FAnswer = resolved;
    FForm->ModalResult = mrOk;
  }

  void List() {
    FEntries.clear();
    // The filter box's index picks the masks, falling back to "*.*" when nothing is selected.
    const int32_t filter = FFilterBox->ItemIndex();
    const std::string masks = filter >= 0 && static_cast<size_t>(filter) < FFilters.size()
                                  ? FFilters[filter].Masks
                                  : std::string("*.*");
    std::error_code ec;
    // The listing stops at the first iteration error, at the end of the folder, or once
    // kMaxChooserEntries entries are kept. An error on opening the folder leaves the list empty.
    for (fs::directory_iterator it(FFolder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end && FEntries.size() < kMaxChooserEntries; it.increment(ec)) {
      ChooserEntry entry;
      entry.Name = it->path().filename().string();
      entry.Path = Canonical(it->path());
      // A link that leads out of the allowed folder is not there for the chooser.
      if (!Below(FRoots[FRoot], entry.Path)) continue;
      std::error_code kind;
      entry.Folder = fs::is_directory(entry.Path, kind);
      if (!entry.Folder) {
        // The masks apply only to files, so folders are always listed. Anything that is neither a
        // folder nor a regular file, such as a device or socket, is left out.
        if (!fs::is_regular_file(entry.Path, kind) || !MatchesMasks(entry.Name, masks)) continue;
        entry.Size = fs::file_size(entry.Path, kind);
      }
      FEntries.push_back(std::move(entry));
    }
    // Folders come first, then natural name order. With natural order, "file2" sorts before
    // "file10".
    std::sort(FEntries.begin(), FEntries.end(), [](const ChooserEntry& a, const ChooserEntry& b) {
      if (a.Folder != b.Folder) return a.Folder;
      return CompareNatural(a.Name, b.Name) < 0;
    });
    // The caption is the root's own name plus the path below it. For example, root /home/u/proj
    // with folder /home/u/proj/src/a shows "proj/src/a", and the root itself shows "proj".
    const fs::path relative = FFolder.lexically_relative(FRoots[FRoot]);
    FPath->SetCaption(relative == "." ? FRoots[FRoot].filename().string()
                                      : (FRoots[FRoot].filename() / relative).string());
    FList->BeginUpdate();
    FList->Clear();
    for (size_t i = 0; i < FEntries.size(); ++i) {
      TTreeListNode* node = FList->AddNode();
      node->SetValue(0, FEntries[i].Name);
      node->SetValue(1, FEntries[i].Folder ? "Folder" : "File");
      node->SetValue(2, FEntries[i].Folder ? std::string() : std::to_string(FEntries[i].Size));
    }
    FList->EndUpdate();
    // The first row is selected so that the default Open button acts at once.
    if (!FEntries.empty()) FList->Item(0)->SetSelected(true);
  }

  std::unique_ptr<THostDialog> FForm;
  std::vector<fs::path> FRoots;
  std::vector<FilterItem> FFilters;
  TComboBox* FFolderBox = nullptr;
  TComboBox* FFilterBox = nullptr;
  TLabel* FPath = nullptr;
  TTreeList* FList = nullptr;
  // FRoot indexes FRoots, and FFolder is canonical and always at or below FRoots[FRoot].
  size_t FRoot = 0;
  fs::path FFolder;
  std::vector<ChooserEntry> FEntries;
  fs::path FAnswer;
};

}  // namespace

// Both paths are canonicalised first, so a missing folder or path gives false.
bool InsideFolder(const fs::path& folder, const fs::path& path) {
  return Below(Canonical(folder), Canonical(path));
}

// Masks are separated by ';' and trimmed. "*" or "*.*" matches any name, "*tail" matches a
// case-insensitive suffix, and anything else must equal the whole name in any case. For example,
// "*.txt; *.md" matches "README.MD" through ".md".
bool MatchesMasks(const std::string& name, const std::string& masks) {
  size_t start = 0;
  while (start <= masks.size()) {
    const size_t end = std::min(masks.find(';', start), masks.size());
    const std::string mask = Trim(masks.substr(start, end - start));
    start = end + 1;
    if (mask == "*" || mask == "*.*") return true;
    if (mask.size() > 1 && mask[0] == '*') {
      const std::string tail = mask.substr(1);
      if (name.size() >= tail.size() && SameText(name.substr(name.size() - tail.size()), tail))
        return true;
    } else if (!mask.empty() && SameText(name, mask)) {
      return true;
    }
  }
  return false;
}

// Returns ResultOk when the dialog closes as OK, and otherwise mrCancel as an integer.
int32_t RunMessageDialog(HostWindows& windows, int32_t type, const std::string& caption,
                         const std::string& text) {
  THostDialog form(windows.MainWindow());
  form.Name = "MessageDialog";
  LoadFormResource(form, kMessageDialog);
  form.SetCaption(caption.empty() ? std::string(DialogCaption(type)) : caption);
  const std::vector<std::string> lines = DialogLines(text);
  auto* label = static_cast<TLabel*>(form.FindChild("Label_Text"));
  label->SetCaption(JoinLines(lines));
  // lines always holds at least one entry, so extra is never negative. For example, three lines
  // add 2 * 16 = 32 pixels to both the label and the form.
  const auto extra = static_cast<int32_t>(lines.size() - 1) * kLineHeight;
  label->SetBounds(label->Left(), label->Top(), label->Width(), label->Height() + extra);
  form.SetClientSize(form.Width(), form.Height() + extra);
  if (type != dispid::dialog::Confirmation) {
    form.RemoveChild(form.FindChild("Button_Cancel"));
    TControl* ok = form.FindChild("Button_OK");
    // Moving OK right by 81 puts it where Cancel was, since 248 + 81 = 329.
    ok->SetBounds(ok->Left() + 81, ok->Top(), ok->Width(), ok->Height());
  }
  form.CentreOnOwner();
  return form.ShowModal() == mrOk ? dispid::dialog::ResultOk : static_cast<int32_t>(mrCancel);
}

std::string RunFileChooser(HostWindows& windows, const std::vector<fs::path>& folders,
                           const std::string& title, const std::string& filter, int32_t filterIndex,
                           const std::string& initial) {
  // Folders that cannot be resolved or are not folders are dropped, and duplicate canonical paths
  // are kept once, in their first position. With no root left, the chooser is never shown.
  std::vector<fs::path> roots;
  for (const fs::path& folder : folders) {
    const fs::path root = Canonical(folder);
    if (!root.empty() && fs::is_directory(root) &&
        std::find(roots.begin(), roots.end(), root) == roots.end())
      roots.push_back(root);
  }
  if (roots.empty()) return {};
  TFileChooser chooser(windows.MainWindow(), std::move(roots), title, filter, filterIndex);
  chooser.StartIn(initial);
  return chooser.Run();
}

}  // namespace morvel::host
