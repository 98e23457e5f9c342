// scripts/check-fs-nothrow on a small source tree: every throwing form of a
// std::filesystem call in the core is reported with its line, the error_code
// forms and path arithmetic are not, and the front ends are not checked.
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

// Holds the exit code and the combined output, which the test searches for file names and line
// numbers.
struct ScriptRun {
  // -1 means that there was no normal exit, which differs from both the 0 of a found tool and the
  // 1 of reported calls.
  int exitCode = -1;
  std::string output;
};

// Runs any shell command and waits for its end. The redirection is added at the end, so in a list
// joined by || it covers just the last command.
ScriptRun Shell(const std::string& command) {
  ScriptRun run;
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // Unpacks the wait status from pclose; a shell ended by a signal gives -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Three sources go into one compile database and one run, so the same output shows both what is
// reported and what is left out.
TEST(CheckFsNothrow, ReportsEachThrowingCallOfTheCore) {
  // Exit code 0 if either name is found. Without the tool the test is skipped, not failed.
  if (Shell("command -v clang-query || command -v clang-query-14").exitCode != 0) {
    GTEST_SKIP() << "clang-query is not installed (scripts/setup installs clang-tools)";
  }
  TempDir tmp("pallax-fsnothrow");
  const fs::path src = tmp / "src";
  // Put before each source so that the bodies can use fs::. Its two lines fix the numbers expected
  // below: another line here would shift them all.
  const std::string head = "#include <filesystem>\nnamespace fs = std::filesystem;\n";
  // Line numbers below count from 1; the head takes lines 1 and 2.
  WriteFileBytes(src / "core" / "throws.cpp", head +
                                                  "void A(const fs::path& p, const fs::path& q) {\n"  // 3
                                                  "  (void)fs::exists(p);\n"                         // 4
                                                  "  (void)fs::relative(p, q);\n"                    // 5
                                                  "  fs::directory_iterator it(p);\n"                // 6
                                                  "  ++it;\n"                                        // 7
                                                  "  (void)it->is_directory();\n"                    // 8
                                                  "  fs::remove_all(p);\n"                           // 9
                                                  "  for (const auto& e : fs::recursive_directory_iterator(q)) (void)e;\n"  // 10
                                                  "}\n");
  // The counterpart of throws.cpp: the same kinds of call with an error_code. fs::is_directory on
  // a file_status needs none, because it only looks at a status already fetched, and parent_path,
  // / and lexically_relative work on the path text without touching the disk.
  WriteFileBytes(src / "core" / "clean.cpp", head +
                                                 "void B(const fs::path& p) {\n"
                                                 "  std::error_code ec;\n"
                                                 "  (void)fs::exists(p, ec);\n"
                                                 "  (void)fs::is_directory(fs::status(p, ec));\n"
                                                 "  fs::directory_iterator it(p, ec);\n"
                                                 "  it.increment(ec);\n"
                                                 "  (void)it->is_directory(ec);\n"
                                                 "  const fs::path q = p.parent_path() / \"x\";\n"
                                                 "  (void)q.lexically_relative(p).string();\n"
                                                 "}\n");
  // The same throwing fs::exists(p) as in throws.cpp, but under cli, so only its folder can keep
  // it out of the report.
  WriteFileBytes(src / "cli" / "front.cpp", head + "bool C(const fs::path& p) { return fs::exists(p); }\n");
  // Builds the compile database by hand, a JSON array with one entry for each source.
  std::string commands = "[";
  for (const char* file : {"core/throws.cpp", "core/clean.cpp", "cli/front.cpp"}) {
    // Longer than the opening bracket means that an entry is already there, so the comma goes
    // between entries and never before the first.
    if (commands.size() > 1) commands += ",";
    const std::string path = (src / file).string();
    commands += "{\"directory\": \"" + src.string() + "\", \"command\": \"c++ -std=c++20 -c " + path +
                "\", \"file\": \"" + path + "\"}";
  }
  // The database lies in build, beside src and not inside the tree that is checked.
  WriteFileBytes(tmp / "build" / "compile_commands.json", commands + "]");

  // The build folder comes first, then the source tree.
  const ScriptRun run = Shell(std::string("'") + PALLAX_SOURCE_DIR + "/scripts/check-fs-nothrow' '" +
                            (tmp / "build").string() + "' '" + src.string() + "'");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  for (int line = 4; line <= 10; ++line) {
    EXPECT_NE(run.output.find("src/core/throws.cpp:" + std::to_string(line) + ":"), std::string::npos)
        << "line " << line << "\n" << run.output;
  }
  // clean.cpp is in the checked folder, so its absence shows that the error_code forms pass;
  // front.cpp is absent because of its folder.
  EXPECT_EQ(run.output.find("clean.cpp"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("front.cpp"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace pallax
