// The last case of the character chain: the two-byte character (or the '<'
// of an image tag) that no other case consumed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "convert/chars_taken.h"
#include "convert/converter.h"
#include "text/chars.h"

namespace kanaro::convert {

// The first rule that applies: with dropTags on, an image tag is dropped up
// to its '>'; with modernizeKana on, historical kana after a kanji are
// modernised (思ひ writes 思い, 立つた writes 立った); with
// katakanizeBeforeChoon on, a hiragana before ー is written in katakana
// (ぶー writes ブー); with modernizeCharacters on, an old form is written in
// its new form (國 writes 国); else the character is written unchanged. A
// lead byte right before the end of the text is written alone. Always
// consumes, leaving p on the last byte it handled.
bool writePlainChar(Converter& cv);

// The characters writePlainChar can take: every one that reaches it.
inline constexpr CharsTaken kWritePlainCharChars = CharsTaken::all();

// True when writePlainChar writes every two-byte character whose first
// byte is `lead` unchanged under these settings, but for those that
// changedChars lists and changedBeforeNext names, so that such characters
// may be copied without it.
// Example: with the defaults, 漢 (0x8A 0xBF) is; with modernizeCharacters
// on too, and 國 (0x8D 0x91) is listed.
bool writesUnchanged(std::uint8_t lead, const ConverterSettings& settings);
// The characters of the lead bytes writesUnchanged passes that
// writePlainChar may still change, as pairs of bytes one after the other:
// the old forms when modernizeCharacters is on, the historical kana of
// modernizeKana (つ ひ ふ へ ほ ッ ツ, whatever comes before them) when it is.
std::vector<std::uint8_t> changedChars(const ConverterSettings& settings);
// The two-byte characters of a lead byte writesUnchanged passes that
// writePlainChar may still change, but only where `next` follows them.
struct ChangedBeforeNext {
  std::uint8_t lead;
  text::Char next;
};
// With katakanizeBeforeChoon on, those of the hiragana lead byte before ー;
// nothing when it is off.
std::optional<ChangedBeforeNext> changedBeforeNext(const ConverterSettings& settings);

}  // namespace kanaro::convert
