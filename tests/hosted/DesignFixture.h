// The staged installation (the plug-in, its device library, the sample projects) as the host
// of a test, with a copy of the sample that the test may change.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/HostApp.h"
#include "sdk/HostUtil.h"
#include "support/TempDir.h"

namespace morvel::testing {

namespace fs = std::filesystem;

class DesignWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = fs::path(MORVEL_HOST_EXE).parent_path();
    fs::copy(stage / "Examples" / "Counter", dir.Path() / "Counter", fs::copy_options::recursive);
    host = std::make_unique<host::HostApp>(host::HostApp::Options{stage, true, false, {}});
    SetHostClientForTesting(host->Client());
  }
  void TearDown() override {
    ResetHostCaches();
    host.reset();
  }

  fs::path File(const std::string& name) const { return dir.Path() / "Counter" / name; }
  ComPtr<host::THostProject> Open(const std::string& name) {
    return host->Workspace()->OpenProject(File(name));
  }
  // Replaces the first occurrence of a text in one of the sample's files.
  void Edit(const std::string& name, const std::string& from, const std::string& to) {
    std::ifstream in(File(name), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(File(name), std::ios::binary | std::ios::trunc) << text;
    // A file rewritten within the clock's resolution still reads as changed by its size; make
    // the time differ too.
    fs::last_write_time(File(name), fs::last_write_time(File(name)) + std::chrono::seconds(2));
  }
  int LineOf(const std::string& name, const std::string& text) {
    std::ifstream in(File(name));
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      if (line.find(text) != std::string::npos) return number;
    }
    return 0;
  }
  static std::string Errors(const host::THostProject& project) {
    std::string all;
    for (const host::CompileMessage& m : project.CompileMessages)
      all += (m.Error ? "error: " : "warning: ") + m.Text + "\n";
    return all;
  }

  fs::path stage;
  TempDir dir;
  std::unique_ptr<host::HostApp> host;
};

}  // namespace morvel::testing
