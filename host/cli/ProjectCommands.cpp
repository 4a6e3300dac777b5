// The projects command: the workspace's projects, documents and configurations, and what
// their schematics and PCBs hold, after a compile.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Session.h"
#include "cli/Cli.h"
#include "design/DesignObjects.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Strings.h"

namespace morvel::host {
namespace {

namespace fs = std::filesystem;

bool IsProjectFile(const fs::path& file) {
  // SameText compares the extension without regard to case, so "Board.PRJPCB" counts as a project
  // file just as "Board.PrjPcb" does. A name with no extension gives an empty string, which never
  // matches.
  const std::string ext = file.extension().string();
  return SameText(ext, ".PrjFpg") || SameText(ext, ".PrjPcb") || SameText(ext, ".PrjEmb");
}

// The project files a folder holds (below it too, when recursive), in name order.
std::vector<fs::path> ProjectFilesIn(const fs::path& folder, bool recursive) {
  std::vector<fs::path> files;
  // A folder that cannot be opened, or an iterator step that fails, ends the listing quietly with
  // whatever was found so far. What an empty result means is left to the caller.
  std::error_code ec;
  const auto add = [&](const fs::directory_entry& entry) {
    // Each entry gets its own error code, so an entry whose type cannot be read is skipped and the
    // walk goes on.
    std::error_code typeError;
    if (entry.is_regular_file(typeError) && IsProjectFile(entry.path()))
      files.push_back(entry.path());
  };
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
         it.increment(ec))
      add(*it);
  } else {
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::end(it); it.increment(ec))
      add(*it);
  }
  // The sort compares whole paths, so in a recursive listing the files are grouped by subfolder
  // before they are ordered by name.
  std::sort(files.begin(), files.end());
  return files;
}

const char* KindTitle(const std::string& kind) {
  // Any kind that is neither the PCB kind nor the embedded kind is titled as an FPGA project.
  if (kind == kPCBProjectKind) return "PCB project";
  if (kind == kEmbeddedProjectKind) return "Embedded project";
  return "FPGA project";
}

std::string Name(const fs::path& path) {
  return path.filename().string();
}

void Print(const std::string& text) {
  std::fputs(Printable(text).c_str(), stdout);
  std::fputc('\n', stdout);
}

void Table(const std::vector<std::vector<std::string>>& rows, const char* indent) {
  std::fputs(FormatTable(rows, indent).c_str(), stdout);
}

std::string Joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  // The separator goes only between items: {"a","b"} with ", " gives "a, b", and an empty list
  // gives "".
  for (const std::string& item : items) out += (out.empty() ? "" : separator) + item;
  return out;
}

std::string ItemText(TDesignItem* item) {
  // The casts go through the item kinds one by one. A pin reads as its component's designator and
  // its number, for example "U1.12". A wire adds its highlight text when it has any. Any other
  // item falls back to its object kind.
  if (auto* pin = dynamic_cast<TDesignPin*>(item))
    return pin->Component.Data.Designator + "." + pin->Data.Number;
  if (auto* port = dynamic_cast<TDesignPort*>(item)) return "port " + port->Data.Display();
  if (auto* wire = dynamic_cast<TDesignWire*>(item)) {
    const std::string text = wire->Graphical->LiveHighlightText;
    return LowerCase(wire->GetObjectKind()) + (text.empty() ? "" : " showing " + text);
  }
  return item->GetObjectKind();
}

void PrintNets(const TDesignArena& arena, bool pcb) {
  std::vector<std::vector<std::string>> rows;
  for (TDesignNet* net : arena.Nets) {
    // A member net of a bus that has no items of its own is skipped here, because its name already
    // appears in its bus's "bus of ..." text.
    if (net->ParentBus != nullptr && net->Items.empty()) continue;  // shown with its bus
    std::vector<std::string> items;
    for (TDesignItem* item : net->Items) items.push_back(ItemText(item));
    std::string what = Joined(items, ", ");
    if (net->Bus) {
      std::vector<std::string> members;
      for (TDesignNet* m : net->Members) members.push_back(m->Name);
      // A bus row gives its members' names first and then its own items after a semicolon, for
      // example "bus of D0 D1; U1.3".
      what = "bus of " + Joined(members, " ") + (what.empty() ? "" : "; " + what);
    }
    if (pcb) {
      // Entry 0 adds nothing, and entries 1 and 2 mark the net lit low or high. The clamp keeps
      // any other state value inside the three entries, so a state of 5 reads as high. A full PCB
      // row reads like "4 connections, high-lit high: U1.3, U2.7".
      static const char* const kStates[] = {"", ", high-lit low", ", high-lit high"};
      what = std::to_string(net->GetConnectionCount()) + " connections" +
             kStates[std::clamp(net->LiveHighlightState, 0, 2)] + ": " + what;
    }
    rows.push_back({net->Name, what});
  }
  if (rows.empty()) return;
  Print("    nets:");
  Table(rows, "      ");
}

void PrintSchematic(THostDocument& document, bool topLevel) {
  // A document whose objects are not loaded prints nothing, not even its heading.
  if (!document.Objects) return;
  const TDesignArena& arena = *document.Objects.Get();
  std::string title = document.Schematic && !document.Schematic->Title.empty()
                          ? " \"" + document.Schematic->Title + "\""
                          : std::string();
  Print(std::string("  ") + (topLevel ? "top-level schematic " : "schematic ") +
        Name(document.Path()) + title + ":");
  if (!arena.Ports.empty()) {
    Print("    ports:");
    std::vector<std::vector<std::string>> rows;
    for (TDesignPort* port : arena.Ports) {
      std::vector<std::string> params;
      for (const ParameterData& p : port->Data.Parameters) params.push_back(p.Name + "=" + p.Value);
      rows.push_back({port->Data.Display(), port->Data.Direction, Joined(params, "  ")});
    }
    Table(rows, "      ");
    // Each bit of a bus with the pin its pin list gives it, in the order the pins panel reads.
    for (TDesignPort* port : arena.Ports) {
      // FPGA_PINNUM is taken first; PINNUM is read only when FPGA_PINNUM is absent. Ports that are
      // not buses, or that have neither parameter, get no pin line.
      const ParameterData* pins = port->Data.Parameter("FPGA_PINNUM");
      if (pins == nullptr) pins = port->Data.Parameter("PINNUM");
      if (!port->Data.Bus || pins == nullptr) continue;
      std::vector<std::string> list;
      // The value is split on commas and each piece is trimmed. For the last piece comma is npos,
      // which substr takes as "to the end". For example, "A1, B2,C3" gives A1, B2 and C3, and an
      // empty value gives a single empty entry.
      size_t start = 0;
      while (true) {
        const size_t comma = pins->Value.find(',', start);
        list.push_back(
            Trim(pins->Value.substr(start, comma == std::string::npos ? comma : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // A pin list whose length differs from the bus width is not printed at all, rather than
      // paired in part.
      if (list.size() != static_cast<size_t>(port->Data.BitCount())) continue;
      std::vector<std::string> bits;
      // Bit i is labelled with the bus index that IndexOf gives it and is paired with the i-th
      // list entry, for example "D(7) A1".
      for (int i = 0; i < port->Data.BitCount(); ++i)
        bits.push_back(port->Data.Name + "(" + std::to_string(port->Data.IndexOf(i)) + ") " +
                       list[static_cast<size_t>(i)]);
      Print("      " + port->Data.Display() + " pins: " + Joined(bits, ", "));
    }
  }
  if (!arena.Components.empty()) {
    Print("    components:");
    std::vector<std::vector<std::string>> rows;
    for (TDesignComponent* c : arena.Components) {
      std::vector<std::string> pins;
      for (TDesignPin* pin : c->Pins)
        pins.push_back(pin->Data.Number + (pin->Data.Net.empty() ? "" : " " + pin->Data.Net));
      rows.push_back({c->Data.Designator, c->Data.LibRef,
                      c->LinkedProjectPath.empty() ? "" : "FPGA project " + c->LinkedProjectPath,
                      Joined(pins, ", ")});
    }
    Table(rows, "      ");
  }
  PrintNets(arena, false);
}

void PrintPcb(THostDocument& document) {
  if (!document.Objects) return;
  const TDesignArena& arena = *document.Objects.Get();
  Print("  PCB " + Name(document.Path()) + ":");
  std::vector<std::vector<std::string>> rows;
  for (TDesignComponent* c : arena.Components)
    rows.push_back({c->Data.Designator, c->Data.LibRef, c->Data.Footprint,
                    std::to_string(c->Pins.size()) + " pads"});
  if (!rows.empty()) {
    Print("    components:");
    Table(rows, "      ");
  }
  PrintNets(arena, true);
}

// Prints the project after compiling it; true when the compile found no errors.
bool PrintProject(THostProject& project) {
  // Compile runs before anything is printed. Its result is what the function returns, and its
  // messages are printed last.
  const bool clean = project.Compile();
  Print(std::string(KindTitle(project.Kind)) + " " + Name(project.Path()) + "  (" +
        project.Path().string() + ")");
  std::vector<std::vector<std::string>> rows;
  for (const auto& d : project.Documents()) {
    std::string state = d.Get() == project.TopLevel ? "top level" : "";
    // This second assignment overwrites the first, so a top-level document that does not read is
    // shown as "does not read".
    if (d->ReadError) state = "does not read";
    rows.push_back({ProjectRelativePath(project.Path().parent_path(), d->Path()), d->Kind, state});
  }
  Print("  documents:");
  if (rows.empty()) Print("    (none)");
  Table(rows, "    ");
  if (!project.Configurations.empty()) {
    Print("  configurations:");
    rows.clear();
    for (const auto& c : project.Configurations) {
      // A negative chain position is printed as "?".
      const int32_t position = c->GetChainPosition();
      rows.push_back({c->Data.Name, "device " + c->GetDeviceName(),
                      "chain position " + (position >= 0 ? std::to_string(position) : "?"),
                      c.Get() == project.CurrentConfiguration() ? "(current)" : ""});
    }
    Table(rows, "    ");
  }
  if (!project.ComponentLinks.empty()) {
    Print("  component links:");
    rows.clear();
    for (const ProjectEntry& link : project.ComponentLinks)
      rows.push_back({link.Key, "FPGA project " + link.Value});
    Table(rows, "    ");
  }
  for (const auto& d : project.Documents()) {
    if (d->Kind == "SCH") PrintSchematic(*d.Get(), d.Get() == project.TopLevel);
    if (d->Kind == "PCB") PrintPcb(*d.Get());
  }
  // Only PCB projects list component mappings. A pair whose designators agree is shown once, as
  // "U1"; otherwise it is shown as schematic=PCB, for example "U1=U3".
  if (project.Kind == kPCBProjectKind) {
    const DispatchPtr mappings = project.GetComponentMappings(nullptr);
    const int32_t count = Call(mappings, dispid::mappings::GetCount).AsInt();
    std::vector<std::string> pairs;
    for (int32_t i = 0; i < count; ++i) {
      const std::string sch =
          Call(Call(mappings, dispid::mappings::GetSchematicComponent, i).AsObject(),
               dispid::component::GetDesignator)
              .AsText();
      const std::string pcb = Call(Call(mappings, dispid::mappings::GetPCBComponent, i).AsObject(),
                                   dispid::component::GetDesignator)
                                  .AsText();
      pairs.push_back(sch == pcb ? sch : sch + "=" + pcb);
    }
    if (!pairs.empty()) Print("  schematic and PCB components mapped: " + Joined(pairs, " "));
  }
  // "compiled without errors" is printed only when there are no messages at all, warnings
  // included. The return value comes from Compile instead.
  if (project.CompileMessages.empty()) {
    Print("  compiled without errors");
  } else {
    Print("  compiled with:");
    for (const CompileMessage& m : project.CompileMessages)
      Print(std::string("    ") + (m.Error ? "error: " : "warning: ") + m.Text);
  }
  return clean;
}

int RunProjects(CommandContext& ctx) {
  HostApp& host = ctx.GetSession().Host();
  std::vector<fs::path> files;
  // With no arguments, the Examples folder is searched recursively. A folder named on the command
  // line is searched only at its top level, and it must hold at least one project.
  if (ctx.Args().empty()) {
    files = ProjectFilesIn(host.Data().InstallFolder / "Examples", true);
    if (files.empty())
      throw UsageError("the installation's Examples/ folder holds no projects; name one");
  }
  for (const std::string& arg : ctx.Args()) {
    std::error_code ec;
    const fs::path path(arg);
    // Anything that is not a directory, including a path that does not exist, is passed on as a
    // project file for OpenProject to accept or reject.
    if (fs::is_directory(path, ec)) {
      const std::vector<fs::path> found = ProjectFilesIn(path, false);
      if (found.empty())
        throw ProjectFileError("folder " + arg +
                               " holds no project file (*.PrjFpg, *.PrjPcb, *.PrjEmb)");
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.push_back(path);
    }
  }
  // Every project is open before any compiles, so that links between them find each other.
  std::vector<ComPtr<THostProject>> projects;
  // Every project is opened here and compiled only later, inside PrintProject.
  for (const fs::path& file : files) {
    const ComPtr<THostProject> project = host.Workspace()->OpenProject(file);
    // A project named twice, for example directly and through its folder, is kept once when
    // OpenProject hands back the same object.
    if (std::find(projects.begin(), projects.end(), project) == projects.end())
      projects.push_back(project);
  }
  bool clean = true;
  for (size_t i = 0; i < projects.size(); ++i) {
    if (i > 0) std::fputc('\n', stdout);
    // PrintProject is placed before the && so that every project is printed, even after an earlier
    // one has failed.
    clean = PrintProject(*projects[i].Get()) && clean;
  }
  // Errors are repeated on stderr after all the projects are printed, each prefixed with the
  // program name, so they still show when stdout is redirected.
  for (const auto& project : projects)
    for (const CompileMessage& m : project->CompileMessages)
      if (m.Error) std::fprintf(stderr, "morvel-host: %s\n", Printable(m.Text).c_str());
  return clean ? kExitOk : kExitFailure;
}

const CommandRegistration kProjects(
    {"projects",
     "[PATH...]",
     "list projects, their documents, configurations, ports and nets",
     "Opens the projects, compiles each and prints it: its kind and file, its documents (the\n"
     "top-level schematic marked), its configurations (the device and chain position each\n"
     "targets), a PCB project's component links to FPGA projects, and what each schematic\n"
     "and PCB holds: ports with their parameters (a bus's bits with the pins its FPGA_PINNUM\n"
     "gives them, in its order), components with their pins and nets, and nets with what is\n"
     "on them (on a PCB, the number of connections). Then whatever the compile found, with\n"
     "file and line: a pin the targeted device's package does not have, a bus whose pin list\n"
     "is not as long as it is wide, a pin given twice, a linked FPGA project that does not\n"
     "exist, a document that does not read.\n\n"
     "PATH is a project file (*.PrjFpg, *.PrjPcb, *.PrjEmb) or a folder, whose project files\n"
     "are all taken. Without PATH: every project below the installation's Examples/ folder\n"
     "(the Counter FPGA project and its board). Exit status 0 when every project compiles\n"
     "without errors, 1 otherwise or for a missing or damaged project file.",
     {},
     RunProjects});

}  // namespace
}  // namespace morvel::host
