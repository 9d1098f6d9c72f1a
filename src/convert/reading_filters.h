// The decisions the ruby reader asks for on the way through one ruby: the
// filters that drop readings carrying no reading, the format for katakana
// readings, and whether the pair is learned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/converter.h"
#include "convert/markup_set.h"

namespace kanaro::convert {

// A character that joins a short base to its neighbours: the kanji class
// (kanjiLead, kanjiTrail), full-width digits and Latin letters, ゛ ゜,
// ヽ…ー of row 0x81, and the katakana row. Hiragana do not join.
bool isJoiningChar(std::uint8_t b1, std::uint8_t b2, const ConverterSettings& settings);

// With singleKanjiRule on, notes whether the character before the '<' at
// `lt` joins the ruby; an ASCII byte there joins unless 0x81 comes before it.
void noteJoinBefore(Converter& cv, Pos lt);

// Tried with p on the first byte of a reading. When ママ, （ママ） or a
// reading of marks only drops the ruby, writes the base in the reading's
// place (when a reading or markup is written at all), forgets the entry and
// leaves p where the end of the reading leaves it: on the 0x6A of ） or on
// the '/' of "</rt" (on the terminating zero byte when the text ends first,
// and always for a gathered reading, which ends with its text).
// Returns true when the ruby was dropped.
bool filterReading(Converter& cv, ReadingForm form);

// The katakana format text for `base`: each "%s" is the base, "%%" one '%',
// every other byte itself. Example: "(%s)" with 電視 gives "(電視)".
std::string formatKatakanaReading(std::string_view format, std::string_view base);

// After a reading written in place of its ruby: a reading of katakana only
// is followed by the format text, written and appended to the learned
// reading.
void applyKatakanaFormat(Converter& cv);

// At the end of a ruby that was not dropped, with p on the last byte of its
// markup: keeps the entry being built or forgets it. `textEnded`: the text
// ended before the markup did, so there is no closing tag to test and the
// byte after it is taken to be zero.
void decideLearning(Converter& cv, Notation notation, bool textEnded);

}  // namespace kanaro::convert
