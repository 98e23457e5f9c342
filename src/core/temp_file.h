// The temporary file that a write goes to before it replaces its target.
//
// Every writer that replaces a file (text files, downloads, unpacked archive
// entries, copied packages) writes a new file beside the target first and
// renames it over the target only when it is complete, so a reader never sees
// half a file and a failure leaves the old one. This is the one place that
// names and creates that file. Any thread may call it.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace pallax {

struct TempFile {
  int fd = -1;                 // open for writing; the caller closes it
  std::filesystem::path path;  // in the target's folder
};

// A new, empty file in target's folder, created exclusively (mode 0666 less the
// umask), so no other writer can be using it. Its name is hidden and tells
// which file it is for: ".<target name>.part-<16 hex digits>". On failure
// nothing is created and the error carries errno's text and value.
Result<TempFile> CreateTempBeside(const std::filesystem::path& target);

// Sixteen random hex digits for names that must not collide (safe from any thread).
std::string RandomHex();

// The temporary paths this process made: the files above and the folders a
// data folder's unpacks and removals work in (their makers remember them).
// Whether one of them is still on disk tells a run that ends whether it
// leaves anything of its own behind. Any thread.
void RememberTemporaryPath(const std::filesystem::path& path);
bool TemporaryPathsLeft();

}  // namespace pallax
