// The ruby notation of plain-text e-texts: ｜base《reading》, a run of
// kanji right before 《reading》, and ｜base（reading） or ｜base(reading).
// A ruby is read only when all its markup stands on one line; markup that
// is not closed there is text.
#pragma once

#include <optional>

#include "convert/chars_taken.h"
#include "convert/converter.h"

namespace kanaro::convert {

// A case of the character chain while readAozoraRuby is on. At p:
// - ｜ followed by a base and then 《 （ or ( whose 》 ） or ) closes it on the
//   same line reads a ruby, written as the paren notation's would be
//   (under htmlRuby in the form it was read in). ｜《 is a plain 《;
// - a kanji (or 々 〆 ヶ) whose run from p is followed by 《reading》 on the
//   same line reads the run as the base;
// - 《《 with its 》》 on the same line is emphasis: the marks are dropped
//   (kept under htmlRuby) and the text between them is read as text.
// Otherwise declines, writing nothing. Leaves p on the last byte consumed.
// Example: 一人の下人《げにん》が writes 一人のげにんが and learns 下人 → げにん.
bool readAozoraRuby(Converter& cv);

// The characters readAozoraRuby can take: the kanji, which may begin a
// base, and ｜ 《 》 々 〆 ヶ.
inline constexpr text::Char kAozoraRubyChars[] = {text::kVerticalLine, text::kOpenDoubleAngle, text::kCloseDoubleAngle,
                                                  text::kNoma,         text::kShime,           text::kKatakanaSmallKe};
inline constexpr CharsTaken kReadAozoraRubyChars = CharsTaken::kanjiAnd(kAozoraRubyChars);

// For the scan, with readAozoraRuby on, which copies kanji in runs of
// characters past it: the end of a run copied from `from` that stops at q
// (both begin characters), moved back to the first of the run of kanji
// that ends at q when readAozoraRuby may read that run as a base: q is 《
// or a kanji (or 々 〆 ヶ) itself, and the run is not the one it has found
// to be no base (AozoraState::insidePlainRun). Returns `from` when the run
// of kanji began before it, q when there is none.
// Example: 漢字の下人《 from 漢 gives the position of 下.
Pos endBeforeAozoraBase(const text::TextView& text, Pos from, Pos q, const AozoraState& state);

// For automatic annotation at p, whose match would end at `end`: the first
// position in (p, end) where a ruby of this notation begins (its ｜, or the
// first character of its kanji base), if any. A ruby's base is not plain
// text, so no match may reach into it.
std::optional<Pos> aozoraRubyWithin(Converter& cv, Pos p, Pos end);

}  // namespace kanaro::convert
