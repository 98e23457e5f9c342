// An XVM configuration file (.xc) opened for replacing whole lines.
//
// The file's bytes are kept as they were read; a replaced line changes only
// the bytes of that line's text, so every other byte (other lines, each
// line's own end: CR LF, LF or CR, a last line without an end, the byte
// order mark) stays exactly as it was. The encoding is decided once:
//   - a UTF-8, UTF-16 LE or UTF-16 BE byte order mark selects that encoding;
//   - without one, bytes that are valid UTF-8 are UTF-8 (XVM itself reads its
//     files as UTF-8), anything else is in the ANSI code page (core/encoding.h).
// A replacement that the file's encoding cannot hold without loss (a letter
// outside the code page, text that is not valid UTF-8) is refused and changes
// nothing. In memory, lines are UTF-8. Plain value, any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace pallax {

enum class XcEncoding { AnsiCodePage, Windows1252 = AnsiCodePage, Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };

enum XcErrorCode { kXcLossyText = 1, kXcNoSuchLine };

// The encoding's name for messages ("Windows-1251" for the code page in use, "UTF-8", ...).
const char* XcEncodingName(XcEncoding encoding);

class XcFile {
 public:
  static XcFile FromBytes(std::string bytes);
  static Result<XcFile> Load(const std::filesystem::path& path);

  XcEncoding encoding() const { return encoding_; }
  // The lines' texts (UTF-8) as they are now, replacements included.
  const std::vector<std::string>& lines() const { return texts_; }

  // Replaces the text of line index (its end stays). kXcLossyText when the
  // encoding cannot hold text; kXcNoSuchLine for an index past the end.
  Status ReplaceLine(std::size_t index, const std::string& text);

  // The file's bytes with the replacements.
  std::string ToBytes() const;
  // True when ToBytes differs from the bytes that were read.
  bool Changed() const { return ToBytes() != original_; }

 private:
  struct Span {
    std::size_t begin = 0;  // first byte of the line's text
    std::size_t end = 0;    // one past its text (its line end follows)
  };
  std::optional<std::string> Encode(const std::string& text) const;

  std::string original_;
  XcEncoding encoding_ = XcEncoding::Utf8;
  std::vector<Span> spans_;
  std::vector<std::string> texts_;
  std::map<std::size_t, std::string> replaced_;  // line index -> encoded text bytes
};

}  // namespace pallax
