// scripts/check-core-boundary on small source trees: each row builds a tree
// with one include and expects the script to accept or refuse it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pallax {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFileBytes;

// The result of one script run. Each failure to get a real exit code leaves a value that no row of
// the test expects.
struct ScriptRun {
  // Stays -1 when the pipe can't be opened, and is set to -1 when the shell doesn't exit normally,
  // so neither case passes for an accepted (0) or refused (1) tree.
  int exitCode = -1;
  std::string output;
};

// Runs the script through the shell with the tree's src folder as its one argument. The single
// quotes keep a path with spaces in one piece, and 2>&1 puts error messages into the output that a
// failed row prints.
ScriptRun CheckBoundary(const fs::path& src) {
  const std::string command =
      std::string("'") + PALLAX_SOURCE_DIR + "/scripts/check-core-boundary' '" + src.string() + "' 2>&1";
  ScriptRun run;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  // Reads until the script closes its end, before pclose, so the script can't stall on a full
  // pipe. The buffer has no terminating zero, hence the append with n.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not the exit code, so it has to be unpacked first; a run ended
  // by a signal has no exit code.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A tree with one header in each of the folders the rows include from.
void WriteBaseTree(const fs::path& src) {
  // "newfolder" has to stay out of this list, since its row stands for a folder that is not known.
  for (const char* folder : {"core", "platform", "remote", "session", "catalogue", "install", "i18n", "maintenance",
                             "xvm", "admin", "community", "integrity", "startup", "cli", "ui", "app"}) {
    WriteFileBytes(src / folder / "base.h", "#pragma once\n");
  }
}

// Each row is checked in both directions of interest: an allowed include has to give exit code 0,
// a forbidden one exit code 1 and a report that mentions the folder.
TEST(CheckCoreBoundary, AcceptsAllowedAndRefusesForbiddenIncludes) {
  const struct {
    const char* file;     // below src/
    const char* include;  // the line written into it
    bool allowed;
  } cases[] = {
      {"session/a.cpp", "#include \"core/base.h\"", true},
      {"session/a.cpp", "#include \"remote/base.h\"", true},
      {"catalogue/a.cpp", "#include \"pallax/build_settings.h\"", true},
      {"install/a.cpp", "#include \"catalogue/base.h\"", true},
      {"maintenance/a.cpp", "#include \"install/base.h\"", true},
      {"xvm/a.cpp", "#include \"maintenance/base.h\"", true},
      {"community/a.cpp", "#include \"admin/base.h\"", true},
      {"startup/a.cpp", "#include \"community/base.h\"", true},
      {"integrity/a.cpp", "#include \"install/base.h\"", true},
      {"cli/a.cpp", "#include \"integrity/base.h\"", true},
      {"ui/a.cpp", "#include \"integrity/base.h\"", true},
      {"ui/a.cpp", "#include <QWidget>", true},
      {"ui/a.cpp", "#include \"startup/base.h\"", true},
      {"app/a.cpp", "#include \"ui/base.h\"", true},
      {"core/a.cpp", "#include <vector>", true},
      {"platform/a.cpp", "#include \"base.h\"", true},  // its own folder, found beside the file
      {"remote/a.cpp", "#include \"session/base.h\"", false},
      {"core/a.h", "#include \"platform/base.h\"", false},
      {"platform/a.cpp", "#include \"remote/base.h\"", false},
      {"catalogue/a.cpp", "#include \"install/base.h\"", false},
      {"install/a.cpp", "#include \"maintenance/base.h\"", false},
      {"maintenance/a.cpp", "#include \"xvm/base.h\"", false},
      {"admin/a.cpp", "#include \"community/base.h\"", false},
      {"community/a.cpp", "#include \"startup/base.h\"", false},
      {"integrity/a.cpp", "#include \"maintenance/base.h\"", false},
      {"install/a.cpp", "#include \"integrity/base.h\"", false},
      {"startup/a.cpp", "#include \"cli/base.h\"", false},
      {"cli/a.cpp", "#include \"ui/base.h\"", false},
      {"app/a.cpp", "#include \"cli/base.h\"", false},
      {"session/a.cpp", "#include \"../ui/base.h\"", false},
      {"catalogue/a.cpp", "#include <QString>", false},
      {"core/a.cpp", "  #  include <QtCore/QObject>", false},
      {"newfolder/a.cpp", "#include \"core/base.h\"", false},  // a folder the table does not know
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.include);
    // A new tree for each row, so a forbidden include from one row can't make the next one fail.
    TempDir tmp("pallax-boundary");
    const fs::path src = tmp / "src";
    WriteBaseTree(src);
    WriteFileBytes(src / c.file, std::string("// test file\n") + c.include + "\nint x;\n");
    const ScriptRun run = CheckBoundary(src);
    // Compares with exactly 1 rather than any failure: a script the shell can't find gives 127,
    // which must not count as a refusal.
    EXPECT_EQ(run.exitCode, c.allowed ? 0 : 1) << run.output;
    // Only the folder is searched for: for "core/a.h" the text is "src/core".
    if (!c.allowed) {
      // The report names the file that broke the rule.
      EXPECT_NE(run.output.find(std::string("src/") + fs::path(c.file).parent_path().string()), std::string::npos)
          << run.output;
    }
  }
}

}  // namespace
}  // namespace pallax
