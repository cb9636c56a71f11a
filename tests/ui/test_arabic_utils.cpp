/*
 * Runs ArabicUtils over strings whose results are known, in both directions: base letters become
 * presentation forms chosen by their neighbours, and those forms go back to base letters or to
 * Latin text. Lists of cases drive the shaping and the round trip, while the form lookup and the
 * lam-alef ligature pass are also called on their own. Each function tested is static, so no
 * fixture or engine set-up is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ArabicUtils.h"

namespace emberlyn {
namespace {

// One input and the exact string expected for it; what is printed when the case fails.
struct ShapeCase {
  const char* what;
  std::u16string in;
  std::u16string out;
};

TEST(ArabicUtils, ShapesLettersByTheirPlaceInTheWord) {
  // In beh lam alef the letters first become FE91, FEE0 and FE8E, then the ligature pass joins the
  // last two into FEFC. Lam alef as the whole input stays a pair, but the same two letters at the
  // start of a longer word become FEFB.
  const std::vector<ShapeCase> cases = {
      {"empty", u"", u""},
      {"single letter is isolated", u"\u0628", u"\uFE8F"},
      {"single non-letter is kept", u" ", u" "},
      {"beh alef", u"\u0628\u0627", u"\uFE91\uFE8E"},
      {"lam alef alone keeps the pair", u"\u0644\u0627", u"\uFEDF\uFE8E"},
      {"beh lam alef takes the medial ligature", u"\u0628\u0644\u0627", u"\uFE91\uFEFC"},
      {"non-joining first letter of two", u"\u0627\u0628", u"\uFE8D\uFE8F"},
      {"joining letter before a full stop keeps its initial form", u"\u0628.", u"\uFE91."},
      {"each word by itself", u"\u0628\u0628 \u0628\u0628", u"\uFE91\uFE90 \uFE91\uFE90"},
      {"medial between joining and letter", u"\u0628\u0628\u0628", u"\uFE91\uFE92\uFE90"},
      {"isolated after a non-joining letter before a space", u"\u0628\u0627\u0628 \u0628",
       u"\uFE91\uFE8E\uFE8F \uFE8F"},
      {"initial lam alef in a longer word", u"\u0644\u0627\u0628", u"\uFEFB\uFE8F"},
      {"no letter of the tables", u"Hello, 123", u"Hello, 123"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArabicUtils::ToEx(c.in), c.out) << c.what;
}

TEST(ArabicUtils, FormLookupAndLigaturePass) {
  EXPECT_EQ(ArabicUtils::GetExChar(u'\u0626', UyHarp::AHIR), u'\uFE8C');
  EXPECT_EQ(ArabicUtils::GetExChar(u'\u0626', UyHarp::YALGHUZ), u'\uFE8B');
  EXPECT_EQ(ArabicUtils::GetExChar(u'\u0628', 4), u'\u0628');   // no such position
  EXPECT_EQ(ArabicUtils::GetExChar(u'x', UyHarp::BASH), u'x');  // no base letter
  // The result is a position and not a truth value: a miss is -1, which counts as true in a
  // condition, so callers must compare it.
  EXPECT_EQ(ArabicUtils::ContainsInArray(ArabicUtils::tables().SOL_KOL, u'\u064A'), 21);
  EXPECT_EQ(ArabicUtils::ContainsInArray(ArabicUtils::tables().SOL_KOL, u'\u0627'), -1);

  EXPECT_EQ(ArabicUtils::ProLA_HAMZE(u"\uFEDF"), u"\uFEDF");
  EXPECT_EQ(ArabicUtils::ProLA_HAMZE(u"\uFEDF\uFE8E"), u"\uFEFB");
  // The first lam is followed by another lam and is copied as it stands; the second one pairs with
  // the alef. In the next check the alef used up by the ligature is not used again.
  EXPECT_EQ(ArabicUtils::ProLA_HAMZE(u"\uFEDF\uFEDF\uFE8E"), u"\uFEDF\uFEFB");
  EXPECT_EQ(ArabicUtils::ProLA_HAMZE(u"\uFEE0\uFE8E\uFE8E"), u"\uFEFC\uFE8E");
  EXPECT_EQ(ArabicUtils::ProLA_HAMZE(u"ab"), u"ab");
}

TEST(ArabicUtils, BaseLettersAndTransliteration) {
  // One ligature character gives two letters, so the result can be longer than the input.
  EXPECT_EQ(ArabicUtils::ToBase(u"\uFEFB"), u"\u0644\u0627");
  EXPECT_EQ(ArabicUtils::ToBase(u"\uFEFC"), u"\u0644\u0627");
  EXPECT_EQ(ArabicUtils::ToBase(u"Hello, 123"), u"Hello, 123");
  // U+0626 gives no Latin letter, at the start or inside a word: six letters in, four out.
  EXPECT_EQ(ArabicUtils::ToSelawen(u"\u0626\u0627\u0626\u0649\u0644\u06D5"), u"aile");
  EXPECT_EQ(ArabicUtils::ToSelawen(u"\u0626\u0627\u0644\u0645\u0627"), u"alma");  // apple
  // Some letters give two Latin ones: U+0634 is sh and U+06AD is ng, so eight characters become
  // ten.
  EXPECT_EQ(ArabicUtils::ToSelawen(u"\u0634\u0627\u06AD\u062E\u06D5\u064A\u060C\u061F"), u"shangxey,?");
  EXPECT_EQ(ArabicUtils::ToSelawen(u"Hello, 123"), u"Hello, 123");
}

TEST(ArabicUtils, ShapedWordsGoBackToTheirBaseLetters) {
  const std::vector<std::u16string> words = {
      u"\u0626\u0627\u0644\u0645\u0627",               // alma
      u"\u0643\u0649\u062A\u0627\u0628",               // kitab
      u"\u0645\u06D5\u0643\u062A\u06D5\u067E",         // mektep
      u"\u0626\u06C7\u064A\u063A\u06C7\u0631",         // uyghur
      u"\u0633\u0627\u0644\u0627\u0645",               // salam
      u"\u0628\u0627\u0644\u0627",                     // bala
      u"\u0644\u0627\u0644\u06D5",                     // lale
      u"\u062C\u06C7\u06AD\u06AF\u0648",               // jungo
      u"\u06BE\u06D5\u0631 \u0643\u06C8\u0646\u0649",  // two words
      u"\u0626\u06D0\u0644\u0649\u0634 \u0698\u06C6\u0631\u0646\u0627\u0644",
      u"\u0628",
      u"\u0644\u0627",
  };
  for (const auto& w : words) {
    const std::u16string shaped = ArabicUtils::ToEx(w);
    // Spaces lie below 0x0600 and pass; a character still inside the range was not given a form.
    for (char16_t c : shaped) EXPECT_TRUE(c < 0x0600 || c > 0x06FF) << "unshaped letter left";
    // This holds for words with a ligature too, such as salam, because ToBase splits it into lam
    // and alef again.
    EXPECT_EQ(ArabicUtils::ToBase(shaped), w);
  }
}

}  // namespace
}  // namespace emberlyn
