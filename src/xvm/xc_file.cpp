/*
 * Reads a text file into lines of UTF-8 and writes it back with only the replaced lines changed.
 * FromBytes detects the encoding, records where each line begins and ends in the original bytes,
 * and decodes the lines. ReplaceLine encodes new text back into the file's encoding, and ToBytes
 * puts those bytes between untouched stretches of the original. Line ends, the byte order mark and
 * undecodable bytes elsewhere therefore survive.
 */
#include "xvm/xc_file.h"

#include "core/encoding.h"
#include "core/line_list.h"

namespace pallax {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// The offset at which the text starts; the mark before it belongs to no line.
std::size_t BomSize(XcEncoding encoding) {
  switch (encoding) {
    case XcEncoding::Utf8Bom:
      return kUtf8Bom.size();
    case XcEncoding::Utf16LeBom:
    case XcEncoding::Utf16BeBom:
      return 2;
    case XcEncoding::AnsiCodePage:
    case XcEncoding::Utf8:
      break;
  }
  return 0;
}

bool IsUtf16(XcEncoding encoding) {
  return encoding == XcEncoding::Utf16LeBom || encoding == XcEncoding::Utf16BeBom;
}

}  // namespace

const char* XcEncodingName(XcEncoding encoding) {
  switch (encoding) {
    case XcEncoding::AnsiCodePage:
      switch (AnsiCodePage()) {
        case 1250:
          return "Windows-1250";
        case 1251:
          return "Windows-1251";
        case 1253:
          return "Windows-1253";
        case 1254:
          return "Windows-1254";
        case 1255:
          return "Windows-1255";
        case 1256:
          return "Windows-1256";
        case 1257:
          return "Windows-1257";
        case 1258:
          return "Windows-1258";
        // Every other code page is reported under this name too.
        default:
          return "Windows-1252";
      }
    case XcEncoding::Utf8:
      return "UTF-8";
    case XcEncoding::Utf8Bom:
      return "UTF-8 with byte order mark";
    case XcEncoding::Utf16LeBom:
      return "UTF-16 LE";
    case XcEncoding::Utf16BeBom:
      return "UTF-16 BE";
  }
  return "unknown";
}

XcFile XcFile::FromBytes(std::string bytes) {
  XcFile file;
  file.original_ = std::move(bytes);
  // Used only within this function. The spans hold offsets rather than pointers, so they stay
  // valid when the file object is moved.
  const std::string_view all(file.original_);
  if (all.starts_with(kUtf8Bom)) {
    file.encoding_ = XcEncoding::Utf8Bom;
  } else if (all.starts_with(kUtf16LeBom)) {
    file.encoding_ = XcEncoding::Utf16LeBom;
  } else if (all.starts_with(kUtf16BeBom)) {
    file.encoding_ = XcEncoding::Utf16BeBom;
  } else {
    // Pure ASCII text is valid UTF-8 and so counts as Utf8, which lets a replaced line hold any
    // character.
    file.encoding_ = IsValidUtf8(all) ? XcEncoding::Utf8 : XcEncoding::AnsiCodePage;
  }

  // Line ends are CR LF, CR or LF; an end after the last line adds no line.
  // UTF-16 text is scanned in two-byte units, so a byte 0x0A inside another
  // character is no line end; a trailing odd byte belongs to the last line.
  const std::size_t unit = IsUtf16(file.encoding_) ? 2 : 1;
  const bool bigEndian = file.encoding_ == XcEncoding::Utf16BeBom;
  // Needs i + unit <= all.size(). In little-endian text the bytes 0A 00 give 0x000A, a line feed;
  // in big-endian text the same bytes give 0x0A00, an ordinary character.
  auto codeAt = [&](std::size_t i) -> unsigned {
    const auto b0 = static_cast<unsigned char>(all[i]);
    if (unit == 1) return b0;
    const auto b1 = static_cast<unsigned char>(all[i + 1]);
    return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
  };
  std::size_t start = BomSize(file.encoding_);
  std::size_t i = start;
  while (i + unit <= all.size()) {
    const unsigned c = codeAt(i);
    if (c == '\r' || c == '\n') {
      file.spans_.push_back({start, i});
      i += unit;
      // CR LF counts as one end: "a\r\nb" gives the spans 0 to 1 and 3 to 4.
      if (c == '\r' && i + unit <= all.size() && codeAt(i) == '\n') i += unit;
      start = i;
    } else {
      i += unit;
    }
  }
  // "a\n" gives one line, while "a\n\n" gives two, the second one empty.
  if (start < all.size()) file.spans_.push_back({start, all.size()});

  file.texts_.reserve(file.spans_.size());
  for (const Span& span : file.spans_) {
    const std::string_view raw = all.substr(span.begin, span.end - span.begin);
    switch (file.encoding_) {
      case XcEncoding::AnsiCodePage:
        file.texts_.push_back(AnsiToUtf8(raw));
        break;
      case XcEncoding::Utf8:
        // Chosen because the whole file is valid UTF-8.
        file.texts_.emplace_back(raw);
        break;
      case XcEncoding::Utf8Bom:
        // Only the decoded text is repaired; the original bytes stay as they were and are written
        // back unless the line is replaced.
        file.texts_.push_back(IsValidUtf8(raw) ? std::string(raw) : ValidUtf8(raw));
        break;
      case XcEncoding::Utf16LeBom:
      case XcEncoding::Utf16BeBom:
        file.texts_.push_back(Utf16ToUtf8(raw, bigEndian));
        break;
    }
  }
  return file;
}

Result<XcFile> XcFile::Load(const std::filesystem::path& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes.ok()) return bytes.error();
  return FromBytes(std::move(bytes).value());
}

// Gives no value when the file's encoding cannot hold the text, so the caller can refuse instead
// of losing characters.
std::optional<std::string> XcFile::Encode(const std::string& text) const {
  switch (encoding_) {
    case XcEncoding::AnsiCodePage:
      return Utf8ToAnsi(text);
    case XcEncoding::Utf8:
    case XcEncoding::Utf8Bom:
      if (!IsValidUtf8(text)) return std::nullopt;
      return text;
    case XcEncoding::Utf16LeBom:
    case XcEncoding::Utf16BeBom:
      if (!IsValidUtf8(text)) return std::nullopt;
      return Utf8ToUtf16(text, encoding_ == XcEncoding::Utf16BeBom);
  }
  return std::nullopt;
}

// The index counts from 0 and the text comes without a line end, as the old one stays in place.
// Both checks come before any change, so an error leaves the file as it was.
Status XcFile::ReplaceLine(std::size_t index, const std::string& text) {
  if (index >= spans_.size()) return MakeError("no line " + std::to_string(index), kXcNoSuchLine);
  auto encoded = Encode(text);
  if (!encoded) {
    return MakeError("the line \"" + text + "\" has characters that " + XcEncodingName(encoding_) +
                         " text cannot hold",
                     kXcLossyText);
  }
  // Replacing the same line again overwrites the earlier bytes; the span still refers to the
  // original.
  replaced_[index] = std::move(*encoded);
  texts_[index] = text;
  return {};
}

std::string XcFile::ToBytes() const {
  if (replaced_.empty()) return original_;
  std::string out;
  out.reserve(original_.size() + 64);
  std::size_t copied = 0;
  for (const auto& [index, bytes] : replaced_) {
    const Span& span = spans_[index];
    out.append(original_, copied, span.begin - copied);
    out += bytes;
    copied = span.end;
  }
  out.append(original_, copied, std::string::npos);
  return out;
}

}  // namespace pallax
