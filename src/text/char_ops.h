// Tests that classify one character or one string, and the conversion tables
// as lookups: what one character becomes. Every operation is given a
// position p in a text and reads the bytes it names there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/chars.h"
#include "text/tables.h"
#include "text/text_view.h"

namespace kanaro::text {

// A two-byte character, lead byte first.
struct CharPair {
  std::uint8_t lead;
  std::uint8_t trail;
};

// True when `smallKanaRule` is on and the character at p is in smallKana
// (） and the small kana ぁ…ゎ ァ…ヮ; not っ ッ ヵ ヶ).
bool isSmallKana(const TextView& text, Pos p, bool smallKanaRule);
// True when the character at p is in voicedKana (が…ぼ ガ…ボ).
bool isVoicedKana(const TextView& text, Pos p);
// True when the character at p is in unvoicedKana (か…ほ カ…ホ).
bool isUnvoicedKana(const TextView& text, Pos p);

// Each form is what the character at p becomes through its table, nothing
// when the table does not hold it (it stays as it is). A lead byte right
// before the end of the text pairs with the zero byte there, which no entry
// holds.

// Voiced kana to unvoiced. Example: が gives か; ぱ gives nothing.
std::optional<CharPair> unvoicedForm(const TextView& text, Pos p);
// Unvoiced kana to voiced. Example: は gives ば; ば and う give nothing.
std::optional<CharPair> voicedForm(const TextView& text, Pos p);
// Old character forms to new ones. Example: 對 gives 対, 漢 nothing.
inline std::optional<CharPair> newForm(const TextView& text, Pos p) {
  const auto index = lookupIn(oldFormsDirectory, text.at(p), text.at(p + 1));
  if (!index) return std::nullopt;
  return CharPair{newForms[2 * *index], newForms[2 * *index + 1]};
}
// True when newForm gives a form for the character at p.
inline bool hasNewForm(const TextView& text, Pos p) {
  return lookupIn(oldFormsDirectory, text.at(p), text.at(p + 1)).has_value();
}
// The trail byte of the hiragana of each katakana, by its trail byte (the
// lead bytes are kKatakanaLead and kHiraganaLead); 0 where none is.
extern const std::array<std::uint8_t, 256> hiraganaTrails;
// Katakana to hiragana; with katakanizeBeforeChoon on, a katakana followed
// by ー gives nothing. Example: ヰ gives い, ヴ nothing.
inline std::optional<CharPair> hiraganaForm(const TextView& text, Pos p, bool katakanizeBeforeChoon) {
  if (katakanizeBeforeChoon && text.isPair(p + 2, kChoon)) return std::nullopt;
  // A trail byte of zero (the text ends after the lead byte) has none.
  if (text.at(p) != kKatakanaLead) return std::nullopt;
  const std::uint8_t trail = hiraganaTrails[text.at(p + 1)];
  if (trail == 0) return std::nullopt;
  return CharPair{kHiraganaLead, trail};
}
// Hiragana to katakana. Example: い gives イ, ゐ nothing.
std::optional<CharPair> katakanaForm(const TextView& text, Pos p);

// True when the text from s up to `closer` is a sequence of marks of `markList`,
// tried in list order with no backtracking. An empty reading is mark-only;
// one that reaches the end of the text without its closer is not. Empty
// marks never match.
bool isMarkOnlyReading(const TextView& text, Pos s, std::string_view closer, std::span<const std::string> markList);
// The two string tests take a captured reading without its terminating zero
// byte (as RubyStore hands it out) and read nothing beyond it.

// True when the captured reading is exactly あれ.
bool isAreReading(std::string_view reading);
// True when the captured reading holds only katakana ァ…ヶ and the symbols
// 0x8140-0x815B (read in pairs, so 0x81 or 0x83 with a second byte below
// 0x40 passes too). The empty string passes; a one-byte character, or a lone
// last byte, fails. Example: カタ・カナ passes, かな fails.
bool isKatakanaWord(std::string_view reading);

}  // namespace kanaro::text
