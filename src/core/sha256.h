// SHA-256 of bytes and of files, for telling whether two files hold the same
// contents. Any thread; nothing is shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pallax {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  // The digest of everything given so far; the object is spent afterwards.
  std::array<std::uint8_t, 32> Finish();

 private:
  void Block(const std::uint8_t* block);

  std::uint32_t state_[8];
  std::uint8_t buffer_[64];
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
// The digest of a file's contents as 64 lower-case hex digits; fails when the
// file cannot be read (the error names it).
Result<std::string> Sha256OfFile(const std::filesystem::path& file);

}  // namespace pallax
