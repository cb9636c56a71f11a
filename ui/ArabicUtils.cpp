#include "ui/ArabicUtils.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace emberlyn {

namespace {

ArabicUtils::Tables MakeTables() {
  ArabicUtils::Tables t{};
  // Base letter, then its initial, medial, final and isolated forms. Letters that never join to the
  // next one keep their isolated form as "initial" and their final form as "medial".
  static constexpr char16_t kRows[ArabicUtils::kLetterCount][5] = {
      {0x062A, 0xFE97, 0xFE98, 0xFE96, 0xFE95}, {0x067E, 0xFB58, 0xFB59, 0xFB57, 0xFB56},
      {0x0628, 0xFE91, 0xFE92, 0xFE90, 0xFE8F}, {0x0631, 0xFEAD, 0xFEAE, 0xFEAE, 0xFEAD},
      {0x062F, 0xFEA9, 0xFEAA, 0xFEAA, 0xFEA9}, {0x0686, 0xFB7C, 0xFB7D, 0xFB7B, 0xFB7A},
      {0x062C, 0xFE9F, 0xFEA0, 0xFE9E, 0xFE9D}, {0x0632, 0xFEAF, 0xFEB0, 0xFEB0, 0xFEAF},
      {0x0641, 0xFED3, 0xFED4, 0xFED2, 0xFED1}, {0x0642, 0xFED7, 0xFED8, 0xFED6, 0xFED5},
      {0x0643, 0xFEDB, 0xFEDC, 0xFEDA, 0xFED9}, {0x0634, 0xFEB7, 0xFEB8, 0xFEB6, 0xFEB5},
      {0x06AF, 0xFB94, 0xFB95, 0xFB93, 0xFB92}, {0x0633, 0xFEB3, 0xFEB4, 0xFEB2, 0xFEB1},
      {0x06AD, 0xFBD5, 0xFBD6, 0xFBD4, 0xFBD3}, {0x0646, 0xFEE7, 0xFEE8, 0xFEE6, 0xFEE5},
      {0x0645, 0xFEE3, 0xFEE4, 0xFEE2, 0xFEE1}, {0x06CB, 0xFBDE, 0xFBDF, 0xFBDF, 0xFBDE},
      {0x0644, 0xFEDF, 0xFEE0, 0xFEDE, 0xFEDD}, {0x062E, 0xFEA7, 0xFEA8, 0xFEA6, 0xFEA5},
      {0x063A, 0xFECF, 0xFED0, 0xFECE, 0xFECD}, {0x0698, 0xFB8A, 0xFB8B, 0xFB8B, 0xFB8A},
      {0x064A, 0xFEF3, 0xFEF4, 0xFEF2, 0xFEF1}, {0x0627, 0xFE8D, 0xFE8E, 0xFE8E, 0xFE8D},
      {0x06D5, 0xFEE9, 0xFEEA, 0xFEEA, 0xFEE9}, {0x0648, 0xFEED, 0xFEEE, 0xFEEE, 0xFEED},
      {0x06C8, 0xFBDB, 0xFBDC, 0xFBDC, 0xFBDB}, {0x06C6, 0xFBD9, 0xFBDA, 0xFBDA, 0xFBD9},
      {0x06C7, 0xFBD7, 0xFBD8, 0xFBD8, 0xFBD7}, {0x06D0, 0xFBE6, 0xFBE7, 0xFBE5, 0xFBE4},
      {0x0649, 0xFBE8, 0xFBE9, 0xFEF0, 0xFEEF}, {0x06BE, 0xFBAC, 0xFBAD, 0xFBAB, 0xFBAA},
      {0x0626, 0xFE8B, 0xFE8C, 0xFE8C, 0xFE8B},
  };
  for (int i = 0; i < ArabicUtils::kLetterCount; ++i) {
    t.UChar600[i] = kRows[i][0];
    t.UCharExB[i] = kRows[i][1];
    t.UCharExO[i] = kRows[i][2];
    t.UCharExA[i] = kRows[i][3];
    t.UCharExY[i] = kRows[i][4];
  }
  t.SOL_KOL = {0x062A, 0x0626, 0x062E, 0x0686, 0x062C, 0x067E, 0x0628, 0x0633, 0x0634, 0x063A, 0x0641,
               0x0642, 0x0643, 0x06AF, 0x06AD, 0x0644, 0x0645, 0x0646, 0x06BE, 0x06D0, 0x0649, 0x064A};
  t.la1 = {0xFEDF, 0xFE8E, 0xFEFB};
  t.la2 = {0xFEE0, 0xFE8E, 0xFEFC};
  static const char16_t* const kPairs[ArabicUtils::kSelawenCount][2] = {
      {u"\u0626\u0627", u"a"},
      {u"\u0626\u06D5", u"e"},
      {u"\u0626\u06D0", u"\u00E9"},
      {u"\u0626\u0649", u"i"},
      {u"\u0626\u0648", u"o"},
      {u"\u0626\u06C7", u"u"},
      {u"\u0626\u06C6", u"\u00F6"},
      {u"\u0626\u06C8", u"\u00FC"},
      {u"\u0627", u"a"},
      {u"\u06D5", u"e"},
      {u"\u06D0", u"\u00E9"},
      {u"\u0649", u"i"},
      {u"\u0648", u"o"},
      {u"\u06C7", u"u"},
      {u"\u06C6", u"\u00F6"},
      {u"\u06C8", u"\u00FC"},
      {u"\u0634", u"sh"},
      {u"\u06AD", u"ng"},
      {u"\u063A", u"gh"},
      {u"\u0686", u"ch"},
      {u"\u0628", u"b"},
      {u"\u062F", u"d"},
      {u"\u0641", u"f"},
      {u"\u06AF", u"g"},
      {u"\u06BE", u"h"},
      {u"\u062C", u"j"},
      {u"\u0643", u"k"},
      {u"\u0644", u"l"},
      {u"\u0645", u"m"},
      {u"\u0646", u"n"},
      {u"\u067E", u"p"},
      {u"\u0642", u"q"},
      {u"\u0631", u"r"},
      {u"\u0633", u"s"},
      {u"\u062A", u"t"},
      {u"\u06CB", u"w"},
      {u"\u064A", u"y"},
      {u"\u0632", u"z"},
      {u"\u062E", u"x"},
      {u"\u060C", u","},
      {u"\u061F", u"?"},
      {u"\u061B", u";"},
      {u"\u0698", u"j"},
  };
  for (int i = 0; i < ArabicUtils::kSelawenCount; ++i) {
    t.strArrSelawenOrigin[i] = kPairs[i][0];
    t.strArrSelawen[i] = kPairs[i][1];
  }
  return t;
}

// Direct lookups over the tables, built once: shaping runs per character of every label.
struct Index {
  static constexpr char16_t kBaseLo = 0x0600, kBaseHi = 0x0700;  // every base letter lies here
  static constexpr char16_t kFormLo = 0xFB50, kFormHi = 0xFF00;  // every presentation form lies here
  int8_t letter[kBaseHi - kBaseLo];                              // row of the base letter, or -1
  bool joining[kBaseHi - kBaseLo];
  char16_t base[kFormHi - kFormLo];  // base letter of the first row holding the form, or 0

  explicit Index(const ArabicUtils::Tables& t) {
    std::fill(std::begin(letter), std::end(letter), int8_t(-1));
    std::fill(std::begin(joining), std::end(joining), false);
    std::fill(std::begin(base), std::end(base), char16_t(0));
    // Runs backwards so that the lowest row is written last and wins if two rows ever share a
    // letter or a form.
    for (int i = ArabicUtils::kLetterCount - 1; i >= 0; --i) {
      letter[t.UChar600[i] - kBaseLo] = static_cast<int8_t>(i);
      for (char16_t f : {t.UCharExA[i], t.UCharExB[i], t.UCharExO[i], t.UCharExY[i]}) base[f - kFormLo] = t.UChar600[i];
    }
    for (char16_t c : t.SOL_KOL) joining[c - kBaseLo] = true;
  }
  int Letter(char16_t c) const { return c >= kBaseLo && c < kBaseHi ? letter[c - kBaseLo] : -1; }
  bool Joins(char16_t c) const { return c >= kBaseLo && c < kBaseHi && joining[c - kBaseLo]; }
  // A zero entry means that no row holds the form, so the character comes back unchanged, as does
  // anything outside the range.
  char16_t Base(char16_t c) const {
    char16_t b = c >= kFormLo && c < kFormHi ? base[c - kFormLo] : char16_t(0);
    return b ? b : c;
  }
};

// Asking for the tables inside the initialiser guarantees that they are built before the index
// that reads them.
const Index& Idx() {
  static const Index idx(ArabicUtils::tables());
  return idx;
}

bool IsPair(const ArabicUtils::LA_Class& la, char16_t a, char16_t b) { return a == la.base1 && b == la.base2; }

}  // namespace

const ArabicUtils::Tables& ArabicUtils::tables() {
  static const Tables t = MakeTables();
  return t;
}

char16_t ArabicUtils::GetExChar(char16_t achar, int k) {
  const Tables& t = tables();
  int i = Idx().Letter(achar);
  if (i < 0) return achar;
  switch (k) {
    case static_cast<int>(UyHarp::BASH):
      return t.UCharExB[i];
    case static_cast<int>(UyHarp::OTTURA):
      return t.UCharExO[i];
    case static_cast<int>(UyHarp::AHIR):
      return t.UCharExA[i];
    case static_cast<int>(UyHarp::YALGHUZ):
      return t.UCharExY[i];
    default:
      return achar;
  }
}

std::u16string ArabicUtils::ToEx(const std::u16string& s) {
  const Tables& t = tables();
  const Index& idx = Idx();
  const std::array<char16_t, kLetterCount>* forms[4] = {&t.UCharExB, &t.UCharExO, &t.UCharExA, &t.UCharExY};
  auto form = [&](char16_t c, UyHarp k) {
    int i = idx.Letter(c);
    return i < 0 ? c : (*forms[static_cast<int>(k)])[i];
  };
  const size_t n = s.size();
  if (n == 0) return {};
  if (n == 1) return std::u16string(1, form(s[0], UyHarp::YALGHUZ));
  if (n == 2 && idx.Joins(s[0])) {
    // Returned as it is: the two-character path never makes the ligature.
    return {form(s[0], UyHarp::BASH), form(s[1], UyHarp::AHIR)};
  }
  std::u16string out(n, u'\0');
  out[0] = form(s[0], UyHarp::BASH);
  for (size_t i = 1; i + 1 < n; ++i) {
    const char16_t c = s[i];
    if (idx.Letter(c) < 0) {
      out[i] = c;
      continue;
    }
    const bool prevJoins = idx.Joins(s[i - 1]);
    const bool nextIsLetter = idx.Letter(s[i + 1]) >= 0;
    UyHarp k =
        prevJoins ? (nextIsLetter ? UyHarp::OTTURA : UyHarp::AHIR) : (nextIsLetter ? UyHarp::BASH : UyHarp::YALGHUZ);
    out[i] = form(c, k);
  }
  out[n - 1] = form(s[n - 1], idx.Joins(s[n - 2]) ? UyHarp::AHIR : UyHarp::YALGHUZ);
  return ProLA_HAMZE(out);
}

// One pass from left to right in which a matched pair uses up two characters and yields one. FEDF
// FE8E FE91 becomes FEFB FE91: the pair moves i to 2, the loop stops, and the last character is
// added after it. Text shorter than two characters comes back as it is.
std::u16string ArabicUtils::ProLA_HAMZE(const std::u16string& aWord) {
  const size_t n = aWord.size();
  if (n < 2) return aWord;
  const Tables& t = tables();
  std::u16string out;
  out.reserve(n);
  size_t i = 0;
  while (i + 1 < n) {
    const char16_t a = aWord[i], b = aWord[i + 1];
    if (IsPair(t.la1, a, b)) {
      out.push_back(t.la1.ex);
      i += 2;
    } else if (IsPair(t.la2, a, b)) {
      out.push_back(t.la2.ex);
      i += 2;
    } else {
      out.push_back(a);
      ++i;
    }
  }
  if (i < n) out.push_back(aWord[n - 1]);  // not consumed with a pair
  return out;
}

// Ligatures are split first because Index::Base maps one character to one and has no entry for
// them. FEFB becomes FEDF FE8E, and then U+0644 U+0627. The result can therefore be longer than
// the input; the extra 8 is only a guess at the space needed.
std::u16string ArabicUtils::ToBase(const std::u16string& str) {
  const Tables& t = tables();
  std::u16string expanded;
  expanded.reserve(str.size() + 8);
  for (char16_t c : str) {
    if (c == t.la1.ex) {
      expanded.push_back(t.la1.base1);
      expanded.push_back(t.la1.base2);
    } else if (c == t.la2.ex) {
      expanded.push_back(t.la2.base1);
      expanded.push_back(t.la2.base2);
    } else {
      expanded.push_back(c);
    }
  }
  const Index& idx = Idx();
  for (char16_t& c : expanded) c = idx.Base(c);
  return expanded;
}

// Each pair is replaced throughout the text before the next is tried, on the result so far. No
// replacement contains a source letter, so nothing is converted twice: U+0626 U+0627 U+062A
// becomes "a" plus U+062A, then "at". Characters in no pair stay as they are.
std::u16string ArabicUtils::ToSelawen(const std::u16string& word) {
  const Tables& t = tables();
  std::u16string s = word;
  for (int p = 0; p < kSelawenCount; ++p) {
    const std::u16string& from = t.strArrSelawenOrigin[p];
    const std::u16string& to = t.strArrSelawen[p];
    if (s.find(from) == std::u16string::npos) continue;
    std::u16string next;
    next.reserve(s.size());
    size_t pos = 0;
    // Copies the text between hits and skips past each one; every source string has at least one
    // character, so the search moves forward each time.
    for (size_t hit; (hit = s.find(from, pos)) != std::u16string::npos; pos = hit + from.size()) {
      next.append(s, pos, hit - pos);
      next += to;
    }
    next.append(s, pos, std::u16string::npos);
    s = std::move(next);
  }
  return s;
}

}  // namespace emberlyn
