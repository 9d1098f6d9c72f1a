// The rules that decide which bytes before an iteration mark it repeats.
// Each rule looks at the input text around the mark at p; the cases of
// iteration_marks.cpp try them in their own orders.
//
// `bound` is the lowest position a range may start at: the first byte of
// the text (0) in plain text, the reading's first byte inside a reading.
// No rule yields a range that starts below its bound or reaches the mark, so
// no byte outside the text (or, in a reading, before the reading) is ever
// repeated.
#pragma once

#include "settings/converter_settings.h"
#include "text/text_view.h"

namespace kanaro::convert {

using text::Pos;
using text::TextView;

// The bytes [start, end) of the input text; empty when start >= end.
struct Range {
  Pos start = 0;
  Pos end = 0;
  bool operator==(const Range&) const = default;
};

// What one repetition writes: a range, then a second one that is empty
// except after an HTML ruby, where the ruby's reading is followed by the gap
// characters between the ruby's close and the mark.
struct RepeatText {
  Range text;
  Range gap;
  bool operator==(const RepeatText&) const = default;
};

// A fixed start such as p-4 or p-6, raised to the bound when it lies below it.
Pos fixedStart(Pos start, Pos bound);

// The image rule applies when the mark follows a tag that ends in "g>", as
// an <img … .png> tag does.
bool followsImageTag(const TextView& text, Pos p);
// The text between the '>' before that tag and the tag's '<'. The end walks
// back from p to the '<' (to the first byte of the text at most), the start
// from there to the byte after the previous '>' (to `bound` at most); a
// '>' right before the '<' gives an empty range.
// Example: "<p>かな<img src=a.png>／＼" gives かな.
Range imageRule(const TextView& text, Pos p, Pos bound);

// With katakanaToHiragana off, the two characters before the mark are
// katakana ァ…ヴ.
bool followsKatakanaRun(const TextView& text, Pos p, const ConverterSettings& settings);
// The whole run of katakana ァ…ヴ that ends at the mark.
// Example: "かなカタカナ／＼" gives カタカナ.
Range katakanaRunRule(const TextView& text, Pos p);

// The mark follows what looks like the close of an HTML ruby, "…y>" or
// "…Y>", directly (`gap` 0) or after `gap` bytes; only the 'y' and the '>'
// are tested.
bool followsRubyClose(const TextView& text, Pos p, Pos gap);
// The ruby's reading: the close is taken to be the 23 bytes of the HTML
// notation's close ending at that '>', and the reading runs back from the
// byte before them to the first '>' met at every second byte (to the first
// byte of the text at most).
// Example: "<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></ruby>／＼"
// gives the reading かんじ and an empty gap.
RepeatText rubyRule(const TextView& text, Pos p, Pos gap);

// In a reading: from the byte before the mark back to the byte after the
// nearest '>', or to `bound`; empty when the mark is the reading's first
// character. The byte before the mark is taken even when it is a '>'.
Pos backToTagRule(const TextView& text, Pos p, Pos bound);

// The mark follows a hiragana and り (as in ばかり), not right after a tag's
// '>' nor after a 'y' or 'Y' six bytes back: the range takes three characters.
bool followsRiEnding(const TextView& text, Pos p);

}  // namespace kanaro::convert
