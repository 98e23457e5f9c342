// A zip archive for a test, made from (entry name, bytes) pairs.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/archive.h"
#include "support/temp_dir.h"

namespace pallax::test {

// Writes zip with the given entries, in order; each entry's bytes are staged
// as a file in scratch first. Throws when the archive cannot be made.
inline void WriteZip(const std::filesystem::path& zip, const std::filesystem::path& scratch,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::pair<std::string, std::filesystem::path>> files;
  for (std::size_t n = 0; n < entries.size(); ++n) {
    const std::filesystem::path staged = scratch / (zip.stem().string() + "-entry-" + std::to_string(n));
    WriteFileBytes(staged, entries[n].second);
    files.emplace_back(entries[n].first, staged);
  }
  if (Status made = platform::CreateArchive(zip, files); !made.ok()) {
    throw std::runtime_error("cannot make " + zip.string() + ": " + made.error().message);
  }
}

}  // namespace pallax::test
