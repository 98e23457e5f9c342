// Text files as ordered lists of lines.
//
// Every text file the program reads or writes goes through LineList:
//  - loading accepts CR LF, CR or LF line ends;
//  - saving writes CR LF after every line, the last one included;
//  - a file with a UTF-8 or UTF-16 (LE/BE) byte order mark is read in that
//    encoding and written back in it with the same mark;
//  - a file without one is UTF-8 when its bytes are valid UTF-8 and hold
//    non-ASCII text (and is written back as UTF-8 without mark), else it is
//    in the ANSI code page (core/encoding.h);
//  - text in the ANSI code page (a list built in memory, or read in it) is
//    written in the code page when every character fits, else as UTF-8 with
//    byte order mark: no character is ever replaced;
//  - saving replaces the target through a temporary file and a rename.
// In memory every line is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace pallax {

enum class TextEncoding {
  AnsiCodePage,             // the ANSI code page, UTF-8 with mark when the text does not fit
  Ansi1252 = AnsiCodePage,  // the name it had while the code page was always Windows-1252
  Utf8Bom,
  Utf16LeBom,
  Utf16BeBom,
  Utf8,  // UTF-8 without byte order mark, as the file was read
};

// Limits far above any real list, record or option file. A file past one is
// refused by Load, so a hostile file cannot cost gigabytes of memory.
inline constexpr std::uint64_t kMaxTextFileBytes = 8ULL << 20;  // 8 MiB
inline constexpr std::size_t kMaxTextFileLines = 500000;
enum TextFileErrorCode { kTextFileTooLarge = 0x10000 };  // above every errno value the other errors carry

class LineList {
 public:
  LineList() = default;
  LineList(std::initializer_list<std::string> lines) : lines_(lines) {}
  explicit LineList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Replaces the content with the file's lines and remembers its encoding.
  // A file larger than kMaxTextFileBytes or with more than kMaxTextFileLines
  // lines is refused (kTextFileTooLarge, the text names the file and the
  // limit) and the list is left as it was.
  Status Load(const std::filesystem::path& path);
  // As Load, for a path given as native text: a scan reads thousands of
  // records, and a path object splits its text into components each time
  // one is made.
  Status LoadNative(const std::string& path);
  // Writes the lines in the remembered encoding (the ANSI code page for a list built in memory).
  Status Save(const std::filesystem::path& path) const;

  // Decoding and encoding of a whole file's bytes, used by Load and Save.
  static LineList FromBytes(const std::string& bytes);
  std::string ToBytes() const;

  TextEncoding encoding() const { return encoding_; }
  // Whether the text's last line had no line end (a transfer cut off inside
  // a line, or a file written so). False for a list built in memory.
  bool endsInsideLine() const { return endsInsideLine_; }
  void set_encoding(TextEncoding e) { encoding_ = e; }

  std::vector<std::string>& lines() { return lines_; }
  const std::vector<std::string>& lines() const { return lines_; }
  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  std::string& operator[](std::size_t i) { return lines_[i]; }
  const std::string& operator[](std::size_t i) const { return lines_[i]; }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  // The whole list as one text with CR LF after every line.
  std::string Text() const;

  auto begin() { return lines_.begin(); }
  auto end() { return lines_.end(); }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

  bool operator==(const LineList& other) const { return lines_ == other.lines_; }

 private:
  std::vector<std::string> lines_;
  TextEncoding encoding_ = TextEncoding::AnsiCodePage;
  bool endsInsideLine_ = false;
};

// Writes bytes to path through a temporary file beside it and a rename.
Status WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);
// Reads a whole file; one larger than maxBytes is refused (kTextFileTooLarge)
// without being read.
Result<std::string> ReadFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes = UINT64_MAX);
// The same for a path given as native text.
Result<std::string> ReadFileBytesNative(const std::string& path, std::uint64_t maxBytes = UINT64_MAX);

}  // namespace pallax
