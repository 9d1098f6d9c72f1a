// Iteration marks: ／＼ and ／″＼, 々々 and 々, ヽ ゝ ヾ ゞ. In the mark's place
// the text it stands for is written, taken from the input text before the
// mark (never from the output), voiced or unvoiced where the mark asks.
#pragma once

#include "convert/chars_taken.h"
#include "convert/converter.h"

namespace kanaro::convert {

// Where a mark stands. The rules differ between plain text and readings,
// and a little between the two notations' readings; inside a reading every
// byte written is also captured into the reading being learned.
enum class MarkContext { plainText, parenReading, htmlReading };

// Entered with p on the first byte of a two-byte character. When it is a
// mark whose setting is on, writes its expansion and leaves p on the last
// byte of the last mark consumed (a run of ／＼ or of kana marks is taken
// whole) and returns true; otherwise writes nothing, leaves p and returns
// false. `readingStart` is the position of the reading's first byte in a
// reading; no repeated text starts before it. In plain text it is ignored
// and nothing before the first byte of the text is repeated.
// Example: とき／＼ writes ときとき; in <!R>各（おの／＼） the reading is おのおの.
bool expandIterationMark(Converter& cv, MarkContext context, Pos readingStart);

// The case of the character chain for marks in plain text.
bool expandMarksInText(Converter& cv);

// The characters a mark begins with, all of the symbol row: ／ of ／＼ and
// ／″＼, 々 of 々々 and 々, and the kana marks.
inline constexpr text::Char kMarkFirstChars[] = {
    text::kKunojiUpper,           // ／
    text::kNoma,                  // 々
    text::kKatakanaRepeat,        // ヽ
    text::kKatakanaVoicedRepeat,  // ヾ
    text::kHiraganaRepeat,        // ゝ
    text::kHiraganaVoicedRepeat,  // ゞ
};
inline constexpr CharsTaken kExpandMarksChars = CharsTaken::only(kMarkFirstChars);

}  // namespace kanaro::convert
