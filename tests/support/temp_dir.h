// A temporary folder for one test: created empty in the system's temporary
// directory, removed with everything in it when the object goes away.
//
//   TempDir tmp;                       // e.g. /tmp/pallax-test-Ab12Cd
//   auto file = tmp.path() / "a.txt";
//   WriteFileBytes(file, "hello");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pallax::test {

class TempDir {
 public:
  // prefix: start of the folder's name (letters, digits, '-' and '_').
  explicit TempDir(std::string_view prefix = "pallax-test");
  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / rel
  std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

  // Removes the folder now (the destructor then does nothing).
  void Remove();

 private:
  std::filesystem::path path_;
};

// Small file helpers for tests. WriteFileBytes creates missing parent folders
// and replaces the file; ReadFileBytes throws std::runtime_error when the file
// cannot be read.
void WriteFileBytes(const std::filesystem::path& file, std::string_view bytes);
std::string ReadFileBytes(const std::filesystem::path& file);

}  // namespace pallax::test
