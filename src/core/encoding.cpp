/*
 * Text is held as UTF-8 here and converted to and from single-byte code pages and UTF-16. A code
 * page conversion picks a lazily built table through TableFor, then maps bytes to code points or
 * back, with AppendUtf8 and DecodeUtf8 doing the UTF-8 side. The Ansi functions do the same with
 * the process-wide page held in one atomic, which stays at the default until SetAnsiCodePage is
 * called. DecodeUtf8 lets encoded surrogates through, whereas IsValidUtf8 is a separate, stricter
 * check, so the two must not be swapped. The folding functions decode, map each code point and
 * compare or re-encode the result.
 */
#include "core/encoding.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace pallax {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr int kFirstCodePage = 1250;
constexpr int kLastCodePage = 1258;
constexpr std::size_t kCodePageCount = kLastCodePage - kFirstCodePage + 1;
// A byte the code page leaves undefined, from 0xA0 up, stands for this plus the byte.
constexpr char32_t kUndefinedByteBase = 0xF700;

// Relaxed access is enough for this value: it is a lone integer, and no other data is published
// through it. The tables have their own synchronisation in TableFor.
std::atomic<int> g_ansiCodePage{kDefaultCodePage};

// One code page as iconv converts it, byte by byte, and the way back.
struct CodePageTable {
  // Indexed by the byte itself. BuildTable fills all 256 entries, so decoding a byte cannot fail.
  std::array<char32_t, 256> toUnicode{};
  std::unordered_map<char32_t, unsigned char> fromUnicode;
};

// The character iconv gives for one byte; none when the code page leaves the
// byte undefined (or iconv does not know the code page).
std::optional<char32_t> IconvByte(iconv_t cd, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[16];
  char* inp = in;
  std::size_t inleft = 1;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t outleft = sizeof out;
  // A null input with a null output only resets the descriptor, so nothing held back by an earlier
  // byte leaks into this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
  if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1)) return std::nullopt;
  // Code pages with combining marks hold a character back until the next one
  // or the end: the end is asked for here.
  if (iconv(cd, nullptr, nullptr, &outp, &outleft) == static_cast<std::size_t>(-1)) return std::nullopt;
  // What was written is the buffer size less what is left. No output, or more than one character,
  // counts as undefined, because the table has room for one code point per byte.
  const std::size_t produced = sizeof out - outleft;
  if (produced != 4) return std::nullopt;  // exactly one UTF-32 character
  // The bytes arrive lowest first: AC 20 00 00 becomes 0x20AC. The top byte is widened before its
  // shift so that it cannot run into the sign bit of an int.
  return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24));
}

// Fills both directions in one pass over the 256 byte values. If iconv_open fails, the bytes from
// 0x80 up take the same fallback as undefined ones, so the table is still complete and reversible.
CodePageTable BuildTable(int codePage) {
  CodePageTable table;
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    std::optional<char32_t> cp;
    // ASCII is set directly, without iconv. The callers rely on this: they copy bytes below 0x80
    // without looking at the table.
    if (b < 0x80) {
      cp = static_cast<char32_t>(b);
    } else if (cd != reinterpret_cast<iconv_t>(-1)) {
      cp = IconvByte(cd, byte);
    }
    // An undefined 0x81 becomes U+0081, and an undefined 0xD2 becomes 0xF700 + 0xD2 = U+F7D2. Each
    // gets a character of its own, which is what lets the byte be found again when encoding.
    if (!cp) cp = b < 0xA0 ? static_cast<char32_t>(b) : kUndefinedByteBase + static_cast<char32_t>(b);
    table.toUnicode[byte] = *cp;
    // emplace keeps an existing entry, so if two bytes gave the same character, the lower byte
    // would be the one written back.
    table.fromUnicode.emplace(*cp, byte);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

// Builds a page's table on first use and keeps it until the program ends, so the returned
// reference stays valid. call_once makes concurrent first callers wait for the finished table;
// after that it is only read and needs no lock.
const CodePageTable& TableFor(int codePage) {
  static std::array<std::once_flag, kCodePageCount> once;
  static std::array<CodePageTable, kCodePageCount> tables;
  // This must come before the index is computed: an unknown page would otherwise index outside the
  // arrays. Page 1252 gives index 2.
  if (!IsKnownCodePage(codePage)) codePage = kDefaultCodePage;
  const auto k = static_cast<std::size_t>(codePage - kFirstCodePage);
  std::call_once(once[k], [&] { tables[k] = BuildTable(codePage); });
  return tables[k];
}

// Writes the shortest form for the value, with no check for surrogates: Utf16ToUtf8 needs them
// written as three bytes. For example, U+20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at s[i]. Returns the number of bytes used (0 for
// an invalid sequence, in which case the caller treats s[i] as a lone byte).
// Surrogate code points encoded as three bytes are accepted, so text that came
// from UTF-16 with an unpaired surrogate goes back unchanged.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  // The caller must pass i below s.size(). On a return of 0, cp may be untouched or hold a partial
  // value, so it must not be used.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    // The smallest value that needs this length. It is compared at the end to refuse overlong
    // forms: C0 80 decodes to 0, which is below 0x80.
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, so a sequence cut off by the end of the text is refused without
  // reading past it.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF) return 0;
  return len;
}

void AppendUtf16Unit(std::string& out, std::uint16_t unit, bool big_endian) {
  const char hi = static_cast<char>(unit >> 8);
  const char lo = static_cast<char>(unit & 0xFF);
  if (big_endian) {
    out.push_back(hi);
    out.push_back(lo);
  } else {
    out.push_back(lo);
    out.push_back(hi);
  }
}

// Maps one code point to one code point. Every pair here has the same length in UTF-8, so folding
// does not change the byte length of a text.
char32_t FoldCodePoint(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
  if (cp < 0xC0) return cp;
  if (cp <= 0xDE) return cp == 0xD7 ? cp : cp + 0x20;  // Latin-1 letters, not the multiplication sign
  switch (cp) {
    case 0x0152:  // OE ligature
    case 0x0160:  // S caron
    case 0x017D:  // Z caron
      return cp + 1;
    // The small form lies in Latin-1, not next to the capital as with the three letters above, so
    // it needs its own case.
    case 0x0178:  // Y diaeresis
      return 0x00FF;
    default:
      break;
  }
  // U+03A2 is left out because no letter is assigned there; the capitals on both sides of it are
  // 0x20 below their small forms.
  if (cp >= 0x0391 && cp <= 0x03AB && cp != 0x03A2) return cp + 0x20;  // Greek capitals
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 0x20;                  // Cyrillic А..Я
  // This block lies further from its small letters than the main alphabet does: U+0401 folds to
  // U+0451, while U+0410 folds to U+0430.
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 0x50;                  // Cyrillic Ѐ..Џ
  return cp;
}

}  // namespace

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(bytes, i, cp);
    // The decoder accepts surrogates, so they are refused here. Only one byte is skipped, and the
    // two continuation bytes left are then invalid by themselves: ED A0 80 becomes three U+FFFD,
    // not one.
    if (len == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

bool IsKnownCodePage(int codePage) { return codePage >= kFirstCodePage && codePage <= kLastCodePage; }

int CodePageForLocale(std::string_view locale) {
  // The language is the part before the territory, the character set and the modifier.
  const std::size_t end = locale.find_first_of("_.@-");
  const std::string language = ToLowerAscii(locale.substr(0, end));
  const bool latinScript = locale.find("@latin") != std::string_view::npos;
  struct Entry {
    const char* language;
    int codePage;
  };
  static constexpr Entry kLanguages[] = {
      {"ru", 1251}, {"uk", 1251}, {"be", 1251}, {"bg", 1251}, {"sr", 1251}, {"mk", 1251}, {"pl", 1250}, {"cs", 1250},
      {"sk", 1250}, {"hu", 1250}, {"hr", 1250}, {"sl", 1250}, {"ro", 1250}, {"sq", 1250}, {"el", 1253}, {"tr", 1254},
      {"he", 1255}, {"ar", 1256}, {"fa", 1256}, {"et", 1257}, {"lv", 1257}, {"lt", 1257}, {"vi", 1258},
  };
  // Serbian in Latin letters is a Central European language to Windows.
  if (language == "sr" && latinScript) return 1250;
  for (const Entry& e : kLanguages) {
    if (language == e.language) return e.codePage;
  }
  return kDefaultCodePage;
}

int CodePageFromEnvironment() {
  // The order is the POSIX precedence. A variable that is set but empty counts as not set, and the
  // next one is tried. The result is only returned; making it the current page takes a call to
  // SetAnsiCodePage.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return CodePageForLocale(value);
  }
  return kDefaultCodePage;
}

int AnsiCodePage() { return g_ansiCodePage.load(std::memory_order_relaxed); }

void SetAnsiCodePage(int codePage) {
  if (IsKnownCodePage(codePage)) g_ansiCodePage.store(codePage, std::memory_order_relaxed);
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  std::string out;
  // ASCII is the same in these code pages and in UTF-8, so plain text is copied without building a
  // table.
  if (IsAscii(bytes)) return std::string(bytes);
  const CodePageTable& table = TableFor(codePage);
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      AppendUtf8(out, table.toUnicode[b]);
    }
  }
  return out;
}

// All or nothing: a single character without a byte drops the whole result, so a caller cannot end
// up with half a text.
std::optional<std::string> Utf8ToCodePage(std::string_view utf8, int codePage) {
  if (IsAscii(utf8)) return std::string(utf8);
  const CodePageTable& table = TableFor(codePage);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const std::size_t used = DecodeUtf8(utf8, i, cp);
    if (used == 0) return std::nullopt;
    i += used;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    const auto found = table.fromUnicode.find(cp);
    if (found == table.fromUnicode.end()) return std::nullopt;
    out.push_back(static_cast<char>(found->second));
  }
  return out;
}

// Does the full conversion and discards it. A caller that also needs the bytes should call
// Utf8ToCodePage once and test its result.
bool FitsCodePage(std::string_view utf8, int codePage) { return Utf8ToCodePage(utf8, codePage).has_value(); }

// The page is loaded once per call, so a change made by another thread meanwhile does not mix two
// pages within one text.
std::string AnsiToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, AnsiCodePage()); }
std::optional<std::string> Utf8ToAnsi(std::string_view utf8) { return Utf8ToCodePage(utf8, AnsiCodePage()); }
bool FitsAnsiCodePage(std::string_view utf8) { return FitsCodePage(utf8, AnsiCodePage()); }

std::string Cp1252ToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, 1252); }
bool FitsCp1252(std::string_view utf8) { return FitsCodePage(utf8, 1252); }

bool IsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // Checks the index before the byte, so a sequence cut off at the end fails here. The tests on
  // p[i + 1] below may read it only because cont(i + 1) has passed.
  auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < n;) {
    const unsigned b = p[i];
    if (b < 0x80) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!cont(i + 1)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!cont(i + 1) || !cont(i + 2)) return false;
      if (b == 0xE0 && p[i + 1] < 0xA0) return false;   // overlong
      if (b == 0xED && p[i + 1] >= 0xA0) return false;  // surrogate
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      if (b == 0xF0 && p[i + 1] < 0x90) return false;   // overlong
      if (b == 0xF4 && p[i + 1] >= 0x90) return false;  // above U+10FFFF
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t k) -> std::uint16_t {
    const auto a = static_cast<unsigned char>(bytes[2 * k]);
    const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
    return big_endian ? static_cast<std::uint16_t>((a << 8) | b) : static_cast<std::uint16_t>((b << 8) | a);
  };
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint16_t u = unit_at(k);
    // A high surrogate needs a low one right after it. At the last unit, or before anything else,
    // it falls through as a lone one and the next unit is looked at afresh.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const std::uint16_t low = unit_at(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of k then
        // passes over the low half.
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    // A lone surrogate is kept as its own three-byte form so that it survives
    // a round trip through UTF-8.
    AppendUtf8(out, u);
  }
  if (bytes.size() % 2 != 0) AppendUtf8(out, kReplacement);
  return out;
}

std::string Utf8ToUtf16(std::string_view utf8, bool big_endian) {
  std::string out;
  // Enough for the worst case: a UTF-8 byte never yields more than two bytes of output, as with
  // ASCII or an invalid byte.
  out.reserve(utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const std::size_t used = DecodeUtf8(utf8, i, cp);
    if (used == 0) {
      cp = kReplacement;
      ++i;
    } else {
      i += used;
    }
    if (cp >= 0x10000) {
      // The reverse of the pairing in Utf16ToUtf8: U+1F600 leaves 0xF600, whose top ten bits 0x3D
      // give D83D and low ten bits 0x200 give DE00.
      const char32_t v = cp - 0x10000;
      AppendUtf16Unit(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)), big_endian);
      AppendUtf16Unit(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)), big_endian);
    } else {
      AppendUtf16Unit(out, static_cast<std::uint16_t>(cp), big_endian);
    }
  }
  return out;
}

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Compares in place without building lower-case copies. Bytes outside A to Z must match exactly,
// so accented letters differ by case here; EqualsFoldCase handles those.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::u32string FoldCaseToCodePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const std::size_t used = DecodeUtf8(utf8, i, cp);
    if (used == 0) {
      // An invalid byte stays distinguishable from every real character.
      out.push_back(0x110000 + static_cast<unsigned char>(utf8[i]));
      ++i;
      continue;
    }
    i += used;
    out.push_back(FoldCodePoint(cp));
  }
  return out;
}

// Invalid bytes are copied as they are, so the result can itself be invalid UTF-8.
std::string FoldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const std::size_t used = DecodeUtf8(utf8, i, cp);
    if (used == 0) {
      out.push_back(utf8[i]);
      ++i;
      continue;
    }
    i += used;
    AppendUtf8(out, FoldCodePoint(cp));
  }
  return out;
}

bool EqualsFoldCase(std::string_view a, std::string_view b) {
  return FoldCaseToCodePoints(a) == FoldCaseToCodePoints(b);
}

}  // namespace pallax
