/*
 * Checks the conversions between UTF-8, the Windows code pages and UTF-16, the choice of a code
 * page from the locale, and the case helpers. Most tests walk a table and many convert in both
 * directions, so one row pins decoder and encoder together. AnsiToUtf8, Utf8ToAnsi and
 * FitsAnsiCodePage depend on a code page held for the whole process, which tests change through
 * CodePageScope; the functions that take a page number do not need it. The environment test
 * changes process state too and restores it by hand.
 */
#include "core/encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace pallax {
namespace {

// Sets the process's code page for one test and puts the old one back.
class CodePageScope {
 public:
  // The old page is read in the initializer, before the body replaces it; the other way round the
  // new page would be saved and later "restored".
  explicit CodePageScope(int codePage) : saved_(AnsiCodePage()) { SetAnsiCodePage(codePage); }
  // Runs at the end of the enclosing block, also when an ASSERT leaves the test early, so later
  // tests do not inherit the page.
  ~CodePageScope() { SetAnsiCodePage(saved_); }

 private:
  int saved_;
};

// Code page 1252 departs from Latin-1 only between 0x80 and 0x9F, so most rows lie there.
// Elsewhere the byte is the code point: 0xFC is U+00FC, in UTF-8 C3 BC.
TEST(Cp1252, MapsBytesToTheirCharacters) {
  struct Case {
    // Unsigned, so 0x80 fits without narrowing and is printed as 128 in a failure message, not as
    // a negative number.
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x80, "\xE2\x82\xAC"},  // euro sign
      {0x8A, "\xC5\xA0"},      // S caron
      {0x92, "\xE2\x80\x99"},  // right single quotation mark
      {0x99, "\xE2\x84\xA2"},  // trade mark sign
      {0x9F, "\xC5\xB8"},      // Y diaeresis
      {0x81, "\xC2\x81"},      // undefined in the code page: the C1 control of the same value
      {0x8D, "\xC2\x8D"},
      {0x8F, "\xC2\x8F"},
      {0x90, "\xC2\x90"},
      {0x9D, "\xC2\x9D"},
      {0xA0, "\xC2\xA0"},
      {0xDF, "\xC3\x9F"},  // sharp s
      {0xFC, "\xC3\xBC"},  // u diaeresis
      {0xFF, "\xC3\xBF"},
  };
  for (const auto& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(Cp1252ToUtf8(byte), c.utf8) << "byte " << int(c.byte);
    // The result is an optional: a refused character is empty, which differs from every string and
    // fails here too.
    EXPECT_EQ(Utf8ToCodePage(c.utf8, 1252), byte) << "byte " << int(c.byte);
  }
}

// Letters of each community's script, as the code page's bytes and as UTF-8.
TEST(CodePages, EachCodePageHoldsItsScript) {
  struct Case {
    const char* name;
    int codePage;
    std::string bytes;
    std::string utf8;
  };
  // Literals are split where a hex digit follows an escape: "\xDFe" would be read as the single
  // escape DFE, not as the byte DF and the letter e.
  const Case cases[] = {
      {"Polish", 1250,
       "D\x9Fwi\xEAk \xA3\xF3"
       "d\xBF",
       "D\xC5\xBAwi\xC4\x99k \xC5\x81\xC3\xB3"
       "d\xC5\xBC"},
      {"Czech", 1250, "\x8Akoda \xE8", "\xC5\xA0koda \xC4\x8D"},
      {"Russian", 1251, "\xCF\xF0\xE8\xF6\xE5\xEB\xFB", "\xD0\x9F\xD1\x80\xD0\xB8\xD1\x86\xD0\xB5\xD0\xBB\xD1\x8B"},
      {"Ukrainian", 1251, "\xB2\xBF\xBA", "\xD0\x86\xD1\x97\xD1\x94"},
      {"Western", 1252,
       "Gr\xFC\xDF"
       "e \x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC"},
      {"Greek", 1253, "\xC1\xE8\xDE\xED\xE1", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},
      {"Turkish", 1254, "\xDEi\xFEli \xFD", "\xC5\x9Ei\xC5\x9Fli \xC4\xB1"},
      {"Hebrew", 1255, "\xF9\xEC\xE5\xED", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"Arabic", 1256, "\xD3\xE1\xC7\xE3", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
      {"Latvian", 1257, "R\xEEga \xFE", "R\xC4\xABga \xC5\xBE"},
      {"Vietnamese", 1258, "\xD0\xE3", "\xC4\x90\xC4\x83"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodePageToUtf8(c.bytes, c.codePage), c.utf8);
    EXPECT_EQ(Utf8ToCodePage(c.utf8, c.codePage), c.bytes);
    // Set only now, so the two checks above ran under the previous page and depend on their
    // argument alone. The three below take the page from the process.
    CodePageScope scope(c.codePage);
    EXPECT_EQ(AnsiToUtf8(c.bytes), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.bytes);
    EXPECT_TRUE(FitsAnsiCodePage(c.utf8));
  }
}

// Every byte of every code page has its own character, undefined bytes too,
// so a file read in a code page is written back byte for byte.
TEST(CodePages, EveryByteSequenceRoundTripsInEveryCodePage) {
  std::string all;
  // Byte 0 is included, so the strings here hold a NUL and must be handled by length, not as C
  // strings.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (int cp = 1250; cp <= 1258; ++cp) {
    SCOPED_TRACE(cp);
    const std::string utf8 = CodePageToUtf8(all, cp);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(Utf8ToCodePage(utf8, cp), all);
    std::set<std::string> seen;
    // A set drops duplicates: fewer than 256 entries would mean that two bytes decode to the same
    // text and cannot both be written back.
    for (int b = 0; b < 256; ++b) seen.insert(CodePageToUtf8(std::string(1, static_cast<char>(b)), cp));
    EXPECT_EQ(seen.size(), 256u);
  }
}

// Encoding never replaces a character: text a code page cannot hold has no
// bytes there, and the caller writes UTF-8 instead.
TEST(CodePages, CharactersOutsideTheCodePageAreRefusedNeverReplaced) {
  struct Case {
    const char* name;
    int codePage;
    const char* utf8;
  };
  // Two causes lead to a refusal: a valid character the page lacks, and bytes that are not valid
  // UTF-8. One such character refuses the whole string, as with the emoji between a and z.
  const Case cases[] = {
      {"Cyrillic in 1252", 1252, "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"Polish in 1252", 1252, "D\xC5\xBAwi\xC4\x99k"},
      {"CJK in 1251", 1251, "\xE4\xB8\xAD"},
      {"emoji in 1250", 1250, "a\xF0\x9F\x98\x80z"},
      {"U+0080 in 1252 (0x80 is the euro sign)", 1252, "\xC2\x80"},
      {"German sharp s in 1251", 1251, "\xC3\x9F"},
      {"not UTF-8 at all", 1252, "\xFF"},
      {"cut sequence", 1252, "\xC3"},
      {"overlong form of '/'", 1252, "\xC0\xAF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Utf8ToCodePage(c.utf8, c.codePage).has_value());
    EXPECT_FALSE(FitsCodePage(c.utf8, c.codePage));
  }
  // The counterpart to the refusals: ASCII fits, so an encoder that refused everything would fail
  // here.
  EXPECT_EQ(Utf8ToCodePage("plain ASCII", 1251), "plain ASCII");
}

TEST(CodePages, TheLocalesLanguageChoosesTheCodePageAsWindowsDoes) {
  struct Case {
    const char* locale;
    int codePage;
  };
  // The language decides, in either letter case, and a suffix such as .UTF-8 changes nothing. A
  // modifier can matter: sr_RS gives 1251 but sr_RS@latin 1250, while fr_FR@euro stays at 1252.
  // Names without a language, such as C or the empty string, give 1252.
  const Case cases[] = {
      {"ru_RU.UTF-8", 1251},
      {"uk_UA.UTF-8", 1251},
      {"be_BY", 1251},
      {"bg_BG.UTF-8", 1251},
      {"sr_RS", 1251},
      {"sr_RS@latin", 1250},
      {"mk_MK.UTF-8", 1251},
      {"pl_PL.UTF-8", 1250},
      {"cs_CZ", 1250},
      {"sk_SK", 1250},
      {"hu_HU.UTF-8", 1250},
      {"hr_HR", 1250},
      {"sl_SI", 1250},
      {"ro_RO", 1250},
      {"sq_AL", 1250},
      {"el_GR.UTF-8", 1253},
      {"tr_TR.UTF-8", 1254},
      {"he_IL", 1255},
      {"ar_EG.UTF-8", 1256},
      {"fa_IR", 1256},
      {"et_EE", 1257},
      {"lv_LV", 1257},
      {"lt_LT.UTF-8", 1257},
      {"vi_VN", 1258},
      {"de_DE.UTF-8", 1252},
      {"en_US.UTF-8", 1252},
      {"fr_FR@euro", 1252},
      {"C.UTF-8", 1252},
      {"C", 1252},
      {"POSIX", 1252},
      {"", 1252},
      {"RU_ru", 1251},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageForLocale(c.locale), c.codePage) << c.locale;
}

TEST(CodePages, LcAllComesBeforeLcCtypeBeforeLang) {
  struct Case {
    const char* name;
    // A null pointer means that the variable is unset, which is a different case from one set to
    // an empty string.
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    int codePage;
  };
  const Case cases[] = {
      {"LANG alone", nullptr, nullptr, "pl_PL.UTF-8", 1250},
      {"LC_CTYPE over LANG", nullptr, "ru_RU.UTF-8", "pl_PL.UTF-8", 1251},
      {"LC_ALL over both", "el_GR.UTF-8", "ru_RU.UTF-8", "pl_PL.UTF-8", 1253},
      {"an empty LC_ALL does not count", "", nullptr, "tr_TR.UTF-8", 1254},
      {"nothing set", nullptr, nullptr, nullptr, 1252},
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // The optional keeps an unset variable apart from an empty one. The text is copied because a
  // later setenv may invalidate the pointer getenv returned.
  std::optional<std::string> saved[3];
  for (int k = 0; k < 3; ++k) {
    if (const char* v = std::getenv(names[k])) saved[k] = v;
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* values[] = {c.lcAll, c.lcCtype, c.lang};
    for (int k = 0; k < 3; ++k) {
      if (values[k] != nullptr) {
        // The last argument 1 overwrites; with 0 the value from the previous row would stay.
        setenv(names[k], values[k], 1);
      } else {
        unsetenv(names[k]);
      }
    }
    EXPECT_EQ(CodePageFromEnvironment(), c.codePage);
  }
  // Reached after a failed row too, because the loop above uses EXPECT; an ASSERT there would
  // return with the environment still changed.
  for (int k = 0; k < 3; ++k) {
    if (saved[k]) {
      setenv(names[k], saved[k]->c_str(), 1);
    } else {
      unsetenv(names[k]);
    }
  }
}

TEST(CodePages, OnlyTheWindowsCodePagesAreTaken) {
  CodePageScope scope(1251);
  // 1249 and 1259 are the neighbours just outside the accepted range 1250 to 1258. A refused
  // number leaves the current page, not a default.
  for (int unknown : {0, 437, 1249, 1259, 65001}) {
    SetAnsiCodePage(unknown);
    EXPECT_EQ(AnsiCodePage(), 1251) << unknown;
  }
}

TEST(Utf16, EncodesAndDecodesBothByteOrders) {
  struct Case {
    const char* utf8;
    std::string le;
  };
  // Lengths are given because the units contain NUL bytes. U+1F600 less 0x10000 is 0xF600; its
  // upper ten bits 0x3D give D83D, its lower ten 0x200 give DE00, stored low byte first as 3D D8
  // 00 DE.
  const Case cases[] = {
      {"A", std::string("A\0", 2)},
      {"\xC3\xBC", std::string("\xFC\0", 2)},                    // u diaeresis
      {"\xE2\x82\xAC", std::string("\xAC\x20", 2)},              // euro sign
      {"\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},  // U+1F600 as a surrogate pair
      {"a\r\n", std::string("a\0\r\0\n\0", 6)},
  };
  for (const auto& c : cases) {
    std::string be = c.le;
    // Swapping each pair gives the big-endian form: 3D D8 00 DE becomes D8 3D DE 00.
    for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
    EXPECT_EQ(Utf8ToUtf16(c.utf8, false), c.le) << c.utf8;
    EXPECT_EQ(Utf8ToUtf16(c.utf8, true), be) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(c.le, false), c.utf8) << c.utf8;
    EXPECT_EQ(Utf16ToUtf8(be, true), c.utf8) << c.utf8;
  }
}

TEST(Utf16, UnpairedSurrogatesSurviveARoundTrip) {
  const std::string inputs[] = {
      std::string("\x00\xD8", 2),  // high surrogate at the end
      std::string("\x00\xDC"
                  "A\0",
                  4),  // low surrogate first
      std::string("\x00\xD8"
                  "A\0",
                  4),  // high surrogate followed by a normal unit
  };
  for (const auto& le : inputs) {
    const std::string utf8 = Utf16ToUtf8(le, false);
    // Only the way back is fixed, not the UTF-8 in between. Had the lone surrogate become U+FFFD,
    // the bytes FD FF would come back instead.
    EXPECT_EQ(Utf8ToUtf16(utf8, false), le);
  }
}

TEST(Utf16, OddTrailingByteAndInvalidUtf8BecomeReplacementCharacters) {
  // 41 00 is a whole unit; the leftover 42 has no partner and becomes U+FFFD, in UTF-8 EF BF BD.
  EXPECT_EQ(Utf16ToUtf8(std::string("A\0B", 3), false), "A\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("\xFF", false), std::string("\xFD\xFF", 2));
}

TEST(CaseHelpers, AsciiHelpersTouchOnlyAsciiLetters) {
  EXPECT_EQ(ToUpperAscii("abz-\xC3\xBC"), "ABZ-\xC3\xBC");
  EXPECT_EQ(ToLowerAscii("ABZ-\xC3\x9C"), "abz-\xC3\x9C");
  EXPECT_TRUE(EqualsNoCase("WorldofTanks.exe", "WORLDOFTANKS.EXE"));
  EXPECT_FALSE(EqualsNoCase("WorldofTanks.exe", "WorldofTanks.ex"));
  EXPECT_FALSE(EqualsNoCase("\xC3\x9C", "\xC3\xBC"));  // Ü and ü differ for the ASCII helper
  EXPECT_FALSE(EqualsNoCase("[", "{"));                // 0x5B and 0x7B differ by 0x20 but are not letters
}

TEST(CaseHelpers, FoldCaseCoversWesternAndCyrillicLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // A fixed offset of 0x20 would not do: Ÿ is U+0178 and ÿ U+00FF, Ё is U+0401 and ё U+0451, while
  // × and ÷ lie 0x20 apart and must stay different.
  const Case cases[] = {
      {"WorldOfTanks.EXE", "worldoftanks.exe", true},
      {"\xC3\x9C"
       "ber",
       "\xC3\xBC"
       "ber",
       true},                                                          // Über / über
      {"\xC5\xA0koda", "\xC5\xA1koda", true},                          // Š / š
      {"\xC5\xB8", "\xC3\xBF", true},                                  // Ÿ / ÿ
      {"\xD0\x9C\xD0\x9E\xD0\x94", "\xD0\xBC\xD0\xBE\xD0\xB4", true},  // МОД / мод
      {"\xD0\x81", "\xD1\x91", true},                                  // Ё / ё
      {"\xC3\x97", "\xC3\xB7", false},                                 // × and ÷ are not a letter pair
      {"a", "b", false},
      {"abc", "ab", false},
      {"\xFF", "\xFE", false},  // invalid bytes stay distinct
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsFoldCase(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  }
  // The backslash and the invalid byte FF pass through unchanged; only letters are folded.
  EXPECT_EQ(FoldCase("Res_Mods\\\xC3\x84"
                     "\xFF"),
            "res_mods\\\xC3\xA4"
            "\xFF");
}

}  // namespace
}  // namespace pallax
