#pragma once
// Uyghur text in Arabic script for text renderers without shaping of their own: letters become the
// presentation form their place in the word asks for, lam + alef becomes its ligature, shaped text
// goes back to base letters, and base-letter text is transliterated to Latin letters. All texts are
// UTF-16; the tables are built once on first use.
#include <array>
#include <string>
#include <utility>

namespace emberlyn {

// Position of a letter in its word.
enum class UyHarp : int { BASH = 0, OTTURA = 1, AHIR = 2, YALGHUZ = 3 };

class ArabicUtils {
 public:
  struct LA_Class {
    char16_t base1;  // lam form
    char16_t base2;  // alef form
    char16_t ex;     // the ligature replacing the pair
  };

  static constexpr int kLetterCount = 33;
  static constexpr int kJoiningCount = 22;
  static constexpr int kSelawenCount = 43;

  // Index of the first element of arr equal to s, or -1.
  template <size_t N>
  static int ContainsInArray(const std::array<char16_t, N>& arr, char16_t s) {
    for (size_t i = 0; i < N; ++i)
      if (arr[i] == s) return static_cast<int>(i);
    return -1;
  }

  // The form of achar for position k; achar itself when it is no base letter or k no position.
  static char16_t GetExChar(char16_t achar, int k);
  static char16_t GetExChar(char16_t achar, UyHarp k) { return GetExChar(achar, static_cast<int>(k)); }
  static std::u16string ToEx(const std::u16string& s);
  static std::u16string ProLA_HAMZE(const std::u16string& aWord);
  static std::u16string ToBase(const std::u16string& str);
  static std::u16string ToSelawen(const std::u16string& word);

  struct Tables {
    std::array<char16_t, kLetterCount> UChar600;
    std::array<char16_t, kLetterCount> UCharExB;
    std::array<char16_t, kLetterCount> UCharExO;
    std::array<char16_t, kLetterCount> UCharExA;
    std::array<char16_t, kLetterCount> UCharExY;
    std::array<char16_t, kJoiningCount> SOL_KOL;
    LA_Class la1;
    LA_Class la2;
    std::array<std::u16string, kSelawenCount> strArrSelawenOrigin;
    std::array<std::u16string, kSelawenCount> strArrSelawen;
  };
  static const Tables& tables();
};

}  // namespace emberlyn
