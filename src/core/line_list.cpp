/*
 * Reads and writes whole text files as lists of UTF-8 lines. Loading goes from ReadFileBytesNative
 * through the line limit to FromBytes, which detects the encoding and splits the text; saving goes
 * from Text through ToBytes to WriteFileAtomically. The encoding found on loading stays in the
 * list and decides the form written back. The byte-level functions do not depend on the list and
 * can be used alone.
 */
#include "core/line_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "core/encoding.h"
#include "core/temp_file.h"

namespace pallax {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Zero means that the failing call set no errno; strerror would describe that as success.
std::string ErrnoText(int err) { return err != 0 ? std::string(std::strerror(err)) : std::string("unknown error"); }

}  // namespace

LineList LineList::FromBytes(const std::string& bytes) {
  LineList list;
  std::string text;
  std::string_view view(bytes);
  if (view.starts_with(kUtf8Bom)) {
    list.encoding_ = TextEncoding::Utf8Bom;
    text.assign(view.substr(kUtf8Bom.size()));
  } else if (view.starts_with(kUtf16LeBom)) {
    list.encoding_ = TextEncoding::Utf16LeBom;
    text = Utf16ToUtf8(view.substr(kUtf16LeBom.size()), false);
  } else if (view.starts_with(kUtf16BeBom)) {
    list.encoding_ = TextEncoding::Utf16BeBom;
    text = Utf16ToUtf8(view.substr(kUtf16BeBom.size()), true);
  } else if (!IsAscii(view) && IsValidUtf8(view)) {
    list.encoding_ = TextEncoding::Utf8;
    text.assign(view);
  } else {
    list.encoding_ = TextEncoding::AnsiCodePage;
    text = AnsiToUtf8(view);
  }

  // Lines end at CR LF, CR or LF; an end after the last line adds no empty line.
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      list.lines_.emplace_back(text, start, i - start);
      // CR LF counts as one end: "a\r\n\rb" gives "a", an empty line and "b".
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // Text remains only if the last line had no end. "a\nb" sets the flag, "a\nb\n" does not.
  if (start < text.size()) {
    list.lines_.emplace_back(text, start, text.size() - start);
    list.endsInsideLine_ = true;
  }
  return list;
}

std::string LineList::Text() const {
  std::size_t total = 0;
  // Two more bytes per line for the CR LF, so the text is built without reallocation.
  for (const auto& line : lines_) total += line.size() + 2;
  std::string text;
  text.reserve(total);
  for (const auto& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string LineList::ToBytes() const {
  const std::string text = Text();
  switch (encoding_) {
    case TextEncoding::Utf8Bom:
      return std::string(kUtf8Bom) + text;
    case TextEncoding::Utf16LeBom:
      return std::string(kUtf16LeBom) + Utf8ToUtf16(text, false);
    case TextEncoding::Utf16BeBom:
      return std::string(kUtf16BeBom) + Utf8ToUtf16(text, true);
    case TextEncoding::Utf8:
      return text;
    case TextEncoding::AnsiCodePage:
      break;
  }
  // The fallback adds the mark so that the next load recognises UTF-8. encoding_ itself is not
  // changed, so a later save tries the code page again.
  if (auto bytes = Utf8ToAnsi(text)) return std::move(*bytes);
  return std::string(kUtf8Bom) + text;
}

Status LineList::Load(const std::filesystem::path& path) { return LoadNative(path.native()); }

Status LineList::LoadNative(const std::string& path) {
  auto bytes = ReadFileBytesNative(path, kMaxTextFileBytes);
  if (!bytes.ok()) return bytes.error();
  // Line ends are counted before the lines are made: an empty line costs
  // more memory than its one or two bytes.
  const std::string& b = bytes.value();
  std::size_t ends = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    // A CR counts only when no LF follows, since that LF is counted itself: "a\r\nb\rc\n" has
    // three ends, not four.
    if (b[i] == '\n' || (b[i] == '\r' && (i + 1 >= b.size() || b[i + 1] != '\n'))) ++ends;
  }
  if (ends > kMaxTextFileLines) {
    return MakeError("Refused " + path + ": more than " + std::to_string(kMaxTextFileLines) + " lines",
                     kTextFileTooLarge);
  }
  *this = FromBytes(b);
  return Status::Ok();
}

Status LineList::Save(const std::filesystem::path& path) const { return WriteFileAtomically(path, ToBytes()); }

// The temporary file is written, flushed and closed before the rename, so until then the target
// keeps its old content. The failure paths after its creation try to remove it and ignore errors
// in doing so, to report the original cause.
Status WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
  namespace fs = std::filesystem;
  if (path.filename().empty()) return MakeError("Cannot write " + path.string() + ": not a file name");

  Result<TempFile> created = CreateTempBeside(path);
  if (!created.ok()) {
    return MakeError("Cannot write " + path.string() + ": " + created.error().message, created.error().code);
  }
  // It has to lie beside the target: a rename works only within one file system.
  const fs::path temp = created->path;
  FilePtr file(::fdopen(created->fd, "wb"));
  if (!file) {
    // Without a stream nothing owns the descriptor, so it is closed by hand. errno is saved first
    // because the cleanup may change it.
    const int err = errno;
    ::close(created->fd);
    std::error_code ignored;
    fs::remove(temp, ignored);
    return MakeError("Cannot write " + path.string() + ": " + ErrnoText(err), err);
  }

  // Takes the error by value, so closing and removing cannot alter what is reported.
  auto fail = [&](int err) -> Status {
    file.reset();
    std::error_code ignored;
    fs::remove(temp, ignored);
    return MakeError("Cannot write " + path.string() + ": " + ErrnoText(err), err);
  };

  // Cleared before each step so that a failure which sets no errno is not reported with a stale
  // one.
  errno = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return fail(errno);
  errno = 0;
  if (std::fflush(file.get()) != 0) return fail(errno);
  errno = 0;
  // release hands the stream over so that FilePtr does not close it a second time. The result
  // matters, as a write error may show up only at close.
  const int close_result = std::fclose(file.release());
  if (close_result != 0) return fail(errno);

  std::error_code ec;
  // A replaced file keeps its permissions.
  const auto old_status = fs::status(path, ec);
  // A failure to copy the permissions does not stop the save: rename sets ec anew, and only that
  // result is tested.
  if (!ec && fs::is_regular_file(old_status)) fs::permissions(temp, old_status.permissions(), ec);

  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return MakeError("Cannot write " + path.string() + ": " + ec.message(), ec.value());
  }
  return Status::Ok();
}

Result<std::string> ReadFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes) {
  return ReadFileBytesNative(path.native(), maxBytes);
}

Result<std::string> ReadFileBytesNative(const std::string& path, std::uint64_t maxBytes) {
  // Plain open and read: this runs for every record of a scan, so it costs
  // no more calls than the read needs (a folder is told by the read). The
  // open does not wait (a named pipe would wait for a writer), and whatever
  // is not a regular file (a pipe, a device) is refused before any read.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    if (err == EISDIR) return MakeError("Cannot read " + path + ": is a folder", EISDIR);
    return MakeError("Cannot read " + path + ": " + ErrnoText(err), err);
  }
  // Closes the descriptor on each return below, the errors included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return MakeError("Cannot read " + path + ": " + ErrnoText(errno), errno);
  if (S_ISDIR(info.st_mode)) return MakeError("Cannot read " + path + ": is a folder", EISDIR);
  if (!S_ISREG(info.st_mode)) return MakeError("Cannot read " + path + ": not a regular file", EINVAL);
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EISDIR) return MakeError("Cannot read " + path + ": is a folder", EISDIR);
      return MakeError("Cannot read " + path + ": read error", EIO);
    }
    // Counted while reading: the file may grow after a size check.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      // The test comes before the append, so the string never exceeds the limit; a file of exactly
      // maxBytes is accepted.
      return MakeError("Refused " + path + ": larger than " + std::to_string(maxBytes) + " bytes", kTextFileTooLarge);
    }
    // For a file of exactly 128 KiB, two full reads are followed by one of zero bytes, which
    // appends nothing and ends the loop.
    bytes.append(buffer, static_cast<std::size_t>(n));
    // A short read is the end of a file (the file's bytes as they were).
    if (static_cast<std::size_t>(n) < sizeof buffer) break;
  }
  return bytes;
}

}  // namespace pallax
