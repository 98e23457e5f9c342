// Helpers shared by the fuzz targets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace pallax::fuzz {

namespace fs = std::filesystem;

// A broken property: print it and abort, which libFuzzer records as a crash
// with the input that caused it.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::pallax::fuzz::Fail(#cond, __FILE__, __LINE__))

// One temporary folder for the whole run of a target, removed at exit.
// Everything a target writes goes below it.
inline const fs::path& ScratchRoot() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "pallax-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(ScratchRoot(), ec);
    });
    return fs::path(pattern);
  }();
  return root;
}

// An empty folder below the scratch root (emptied when it was used before).
inline fs::path FreshFolder(const std::string& name) {
  const fs::path p = ScratchRoot() / name;
  std::error_code ec;
  fs::remove_all(p, ec);
  fs::create_directories(p, ec);
  if (ec) Fail(("cannot create " + p.string()).c_str(), __FILE__, __LINE__);
  return p;
}

// Whether p lies strictly below root, compared by the names of the paths.
inline bool IsBelow(const fs::path& p, const fs::path& root) {
  const fs::path rel = p.lexically_normal().lexically_relative(root.lexically_normal());
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

}  // namespace pallax::fuzz
