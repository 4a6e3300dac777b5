// The host's project files: what a project holds survives a save and a load, damaged files
// are refused with a reason, a change keeps every line it does not change, and a save that
// cannot finish (or must not happen) leaves the old file whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/FileLock.h"
#include "core/ProjectFile.h"
#include "hosted/HostFixture.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"

namespace morvel::testing {
namespace {

using ProjectFiles = HostFixture;

// Each value goes through EscapeProjectValue and back through UnescapeProjectValue and must come
// out unchanged, including leading and trailing spaces, the characters ";", quote and "%", CR LF,
// and the empty string.
TEST_F(ProjectFiles, EveryValueReadsBackExactly) {
  for (const std::string& value :
       {std::string("plain"), std::string(" lead and trail "), std::string("a;b\"c%d"),
        std::string("line\r\nbreak#0D"), std::string("")})
    EXPECT_EQ(host::UnescapeProjectValue(host::EscapeProjectValue(value)), value);
  EXPECT_EQ(host::UnescapeProjectValue("100%"), "100%") << "a stray percent stays";
}

TEST_F(ProjectFiles, OptionWritesAreSavedAndReloaded) {
  const auto file = dir.Write("Counter/Counter.PrjFpg",
                              "[Project]\nSynthesizer=Morvel VHDL Synthesizer\n"
                              "OutputPath=Output/counter.edf\nUserID=$00C0FFEE\n"
                              "[Documents]\nDocument1=counter.vhd\nDocument2=pins.TCL\n");
  // OutputPath and the document names in the file are relative and are expected back as paths
  // under the project file's own folder, "Counter/".
  auto project = host->Workspace()->OpenProject(file);
  EXPECT_EQ(project->OutputPath, (dir / "Counter/Output/counter.edf").string());
  ASSERT_EQ(project->GetDocumentCount(), 2);
  // Document indexes start at 0, so index 1 is pins.TCL; its name keeps the spelling from the
  // file.
  EXPECT_EQ(Call(project->GetDocument(1), dispid::document::GetFileName).AsText(),
            (dir / "Counter/pins.TCL").string());
  // The value has outer spaces and a ";", so it only comes back equal if escaping is applied on
  // save.
  Call(project->AsDispatch(), dispid::options::Write, "Fit DesignQuartus_Fit", "Seed", " 7;x ");
  Call(project->AsDispatch(), dispid::options::Write, "Translate DesignQuartus_sh", "A", "1");
  // Removing the key just written leaves the "Fit" entry as the only option, which is why the
  // reload expects exactly one.
  Call(project->AsDispatch(), dispid::options::Remove, "Translate DesignQuartus_sh", "A");

  // Reading the file again from disk, not the open object, shows that each Write and Remove
  // reached the file.
  const host::ProjectData again = host::LoadProjectFile(file);
  EXPECT_EQ(again.UserID, "$00C0FFEE");
  EXPECT_EQ(again.Synthesizer, "Morvel VHDL Synthesizer");
  ASSERT_EQ(again.Options.size(), 1u);
  EXPECT_EQ(std::get<0>(again.Options[0]), "Fit DesignQuartus_Fit");
  EXPECT_EQ(std::get<2>(again.Options[0]), " 7;x ");
  // Opening the same path again gives back the same project object.
  EXPECT_EQ(host->Workspace()->OpenProject(file).Get(), project.Get()) << "opened once";
}

TEST_F(ProjectFiles, MissingAndDamagedFilesAreRefusedWithAReason) {
  EXPECT_THROW(host->Workspace()->OpenProject(dir / "none.PrjFpg"), host::ProjectFileError);
  // The file has no [Project] section, and the refusal's message must say "damaged".
  const auto noSection = dir.Write("bad.PrjFpg", "\x01\x02garbage\n[Docs]\nA=1\n");
  try {
    host->Workspace()->OpenProject(noSection);
    FAIL();
  } catch (const host::ProjectFileError& e) {
    EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos);
  }
  // A [Project] section without OutputPath is refused as well.
  const auto noOutput = dir.Write("nooutput.PrjFpg", "[Project]\nSynthesizer=x\n");
  EXPECT_THROW(host->Workspace()->OpenProject(noOutput), host::ProjectFileError);
}

// Binary mode keeps each "\r\n" as it is, so the byte-for-byte comparisons below see line ends
// unchanged.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

TEST(ProjectFileText, ChangesKeepEveryOtherLineByteForByte) {
  // The text has CRLF line ends, an indented "  Seed = 1", a comment, a blank line, a section the
  // edits never touch, a second section that differs only in case, and a last line "seed=9" with
  // no line end.
  const std::string file =
      "; made by hand\r\n[Project]\r\nOutputPath=out.edf\r\nRevision=42\r\n"
      "[Options:Fit]\r\n  Seed = 1\r\n# a note\r\n\r\n[Custom]\r\nX=1\r\n[options:fit]\r\nseed=9";
  // Each case applies one edit (section, key, and a value or std::nullopt to remove) to the same
  // text; section and key names match regardless of case, as "Options:FIT" and "SEED" show.
  const struct {
    const char* what;
    host::ProjectEdit edit;
    std::string expected;
  } cases[] = {
      {"a key keeps its spelling and place; a later duplicate goes",
       {"Options:FIT", "SEED", "7"},
       "; made by hand\r\n[Project]\r\nOutputPath=out.edf\r\nRevision=42\r\n"
       "[Options:Fit]\r\n  Seed =7\r\n# a note\r\n\r\n[Custom]\r\nX=1\r\n[options:fit]\r\n"},
      {"a new key follows the section's last key, with the file's line ends",
       {"Options:Fit", "Effort", "a;b"},
       "; made by hand\r\n[Project]\r\nOutputPath=out.edf\r\nRevision=42\r\n"
       "[Options:Fit]\r\n  Seed = 1\r\nEffort=a%3Bb\r\n# a note\r\n\r\n[Custom]\r\nX=1\r\n"
       "[options:fit]\r\nseed=9"},
      {"a new section goes at the end",
       {"Options:Map", "A", "1"},
       file + "\r\n[Options:Map]\r\nA=1\r\n"},
      {"a removed key takes its duplicates along",
       {"Options:Fit", "seed", std::nullopt},
       "; made by hand\r\n[Project]\r\nOutputPath=out.edf\r\nRevision=42\r\n"
       "[Options:Fit]\r\n# a note\r\n\r\n[Custom]\r\nX=1\r\n[options:fit]\r\n"},
      {"removing what is not there changes nothing", {"Options:Map", "A", std::nullopt}, file},
  };
  // In the new-section case the first "\r\n" only closes the unterminated "seed=9" line, so no
  // blank line is added.
  for (const auto& c : cases)
    EXPECT_EQ(host::EditProjectText(file, {c.edit}), c.expected) << c.what;
}

TEST_F(ProjectFiles, ASaveGoesThroughLinksAndKeepsThePermissions) {
  const std::string original = "[Project]\nOutputPath=out.edf\n";
  const auto target = dir.Write("real/p.PrjFpg", original);
  std::filesystem::create_directories(dir / "P");
  // The project is opened through a link in P/ whose target is in real/.
  std::filesystem::create_symlink(target, dir / "P/p.PrjFpg");
  std::filesystem::permissions(target, std::filesystem::perms(0640));
  // A link planted where an older host put its temporary file points at a file of the user.
  const auto victim = dir.Write("victim.txt", "keep me");
  std::filesystem::create_symlink(victim, dir / "P/.p.PrjFpg.saving");
  std::filesystem::create_symlink(victim, dir / "real/.p.PrjFpg.saving");

  // The edit names the link, not the target.
  host::EditProjectFile(dir / "P/p.PrjFpg", {{"Options:S", "N", "V"}});
  // Afterwards the link is still a link, so the save wrote the target instead of putting a new
  // file in the link's place.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "P/p.PrjFpg"));
  EXPECT_EQ(ReadAll(target), original + "[Options:S]\nN=V\n");
  // The mode 0640 set before the save must still be the target's mode afterwards.
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
  // Both ".saving" names are links to victim.txt, and its unchanged text shows the save did not
  // write through either of them.
  EXPECT_EQ(ReadAll(victim), "keep me");
}

TEST_F(ProjectFiles, AFileThatCannotBeWrittenIsLeftAsItIs) {
  const std::string original = "[Project]\nOutputPath=out.edf\n";
  const auto file = dir.Write("P/p.PrjFpg", original);
  auto project = host->Workspace()->OpenProject(file);
  // 0444 makes the file read-only after it has been opened.
  std::filesystem::permissions(file, std::filesystem::perms(0444));
  try {
    project->WriteOption("S", "N", "V");
    FAIL() << "a read-only file was written";
  } catch (const host::ProjectFileError& e) {
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
  }
  // After the refused write, both the content and the mode 0444 must be as they were.
  EXPECT_EQ(ReadAll(file), original);
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0444));

  // A file that is no project any more (damaged since it was opened) is not written either.
  const auto damaged = dir.Write("D/d.PrjFpg", "garbage\n[Other]\nA=1\n");
  // The file has no [Project] section, so the edit is refused before anything is written.
  EXPECT_THROW(host::EditProjectFile(damaged, {{"Options:S", "N", "V"}}), host::ProjectFileError);
  EXPECT_EQ(ReadAll(damaged), "garbage\n[Other]\nA=1\n");
  // The option write that failed earlier must not show up in a later read; the default comes back.
  EXPECT_EQ(project->ReadOption("S", "N", "none"), "none") << "the host does not pretend";

  // A write that fails halfway (the file size limit stands in for a full disk).
  std::filesystem::permissions(file, std::filesystem::perms(0644));
  // The current limit is saved so it can be restored in full after the test.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // The original file is 29 bytes, which is under 40, but the new content with a 100-character
  // value is over it.
  small.rlim_cur = 40;
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
  // process.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(project->WriteOption("S", "N", std::string(100, 'v')), host::ProjectFileError);
  // The limit and the signal handler are restored right after the call, so that later writes are
  // not cut off.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(ReadAll(file), original);
  size_t files = 0;
  // Entries in P/ are counted to find any temporary file left behind.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / "P")) ++files;
  EXPECT_EQ(files, 2u) << "the project file and its lock file, no temporary left";
}

TEST_F(ProjectFiles, AChangeWaitsForAnotherProcessOnlySoLong) {
  const auto file = dir.Write("P/p.PrjFpg", "[Project]\nOutputPath=out.edf\n");
  // The lock must be held by a different process so that the error can name that process's id.
  const pid_t child = fork();
  if (child == 0) {
    // Another process holds the lock for a while.
    auto lock = host::FileLock::Acquire(dir / "P/.p.PrjFpg.lock", std::chrono::seconds(1));
    // The child holds the lock until the parent kills it.
    pause();
    _exit(0);
  }
  // Waits up to 500 × 10 ms = 5 s for the lock file to have content, which shows the child has
  // taken the lock.
  for (int i = 0; i < 500 && ReadAll(dir / "P/.p.PrjFpg.lock").empty(); ++i) usleep(10000);
  try {
    // With a wait of 100 ms, the edit must give up with an error that names the child's pid.
    host::EditProjectFile(file, {{"Options:S", "N", "V"}}, std::chrono::milliseconds(100));
    ADD_FAILURE() << "changed a file that another process was changing";
  } catch (const host::ProjectFileError& e) {
    EXPECT_NE(std::string(e.what()).find("process " + std::to_string(child)), std::string::npos)
        << e.what();
  }
  // SIGKILL gives the child no chance to release the lock itself; waitpid reaps it before the lock
  // is tried again.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The lock of a process that died is free at once.
  host::EditProjectFile(file, {{"Options:S", "N", "V"}}, std::chrono::milliseconds(100));
  // The second edit, with the same 100 ms wait, succeeded, and its option is in the file.
  EXPECT_EQ(host::LoadProjectFile(file).Options.size(), 1u);
}

}  // namespace
}  // namespace morvel::testing
