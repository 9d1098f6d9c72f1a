// Katakana in plain text written as hiragana.
#pragma once

#include "convert/chars_taken.h"
#include "convert/converter.h"

namespace kanaro::convert {

// With katakanaToHiragana on, the katakana ァ…ン at p is written as
// hiragana, except where loanword syllables keep their katakana: a small
// ァ ィ ゥ ェ ォ ャ ュ ョ after ヴ, and a katakana followed by one of those
// small kana and ー (チェー stays). ヴ ヵ ヶ are never converted.
// Example: チェーン writes チェーん, ヴァイオリン writes ヴァいおりん.
bool hiraganizeKatakana(Converter& cv);

// The characters hiraganizeKatakana can take: those of the katakana row.
inline constexpr CharsTaken kHiraganizeKatakanaChars = CharsTaken::withLead(text::kKatakanaLead);

}  // namespace kanaro::convert
