#include "convert/katakana.h"

#include <array>

namespace kanaro::convert {
namespace {

// The small kana of loanword syllables.
constexpr text::Char kLoanwordSmallKana[] = {
    text::kKatakanaSmallA, text::kKatakanaSmallI,  text::kKatakanaSmallU,  text::kKatakanaSmallE,
    text::kKatakanaSmallO, text::kKatakanaSmallYa, text::kKatakanaSmallYu, text::kKatakanaSmallYo,
};  // ァ ィ ゥ ェ ォ ャ ュ ョ

// Their trail bytes, all of them katakana.
constexpr std::array<bool, 256> kLoanwordSmallTrails = [] {
  std::array<bool, 256> trails{};
  for (const text::Char c : kLoanwordSmallKana) trails[c.trail] = true;
  return trails;
}();
static_assert([] {
  for (const text::Char c : kLoanwordSmallKana) {
    if (c.lead != text::kKatakanaLead) return false;
  }
  return true;
}());

bool isLoanwordSmallKana(std::uint8_t b1, std::uint8_t b2) {
  return b1 == text::kKatakanaLead && kLoanwordSmallTrails[b2];
}

}  // namespace

bool hiraganizeKatakana(Converter& cv) {
  // ァ…ン; ヴ ヵ ヶ come after ン.
  if (!cv.settings.katakanaToHiragana || cv.byte() != text::kKatakanaLead || cv.byte(1) > text::kKatakanaN.trail) {
    return false;
  }

  if (cv.text.isPair(cv.p - 2, text::kKatakanaVu) && isLoanwordSmallKana(cv.byte(), cv.byte(1))) {
    // ヴァ ヴィ …: the small kana stays.
    cv.writer.putPair(cv.byte(), cv.byte(1), false);
    ++cv.p;
  } else if (isLoanwordSmallKana(cv.byte(2), cv.byte(3)) && cv.text.isPair(cv.p + 4, text::kChoon)) {
    // チェー シャー …: all three characters stay.
    for (Pos i = 0; i < 6; ++i) cv.write(cv.byte(i));
    cv.p += 5;
  } else {
    putHiragana(cv.text, cv.p, cv.settings.katakanizeBeforeChoon != 0, cv.writer);
    ++cv.p;
  }
  return true;
}

}  // namespace kanaro::convert
