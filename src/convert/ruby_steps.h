// The steps that every ruby reader shares, whatever its notation: opening
// the ruby, reading its reading through the chain of conversions, and the
// steps after the reading that write its close and decide what is learned.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/converter.h"
#include "convert/markup_set.h"

namespace kanaro::convert {

enum class End { closed, textEnded };

// Writes b when `write` is true and captures it into the entry being built.
inline void writeAndCapture(Converter& cv, std::uint8_t b, bool write) {
  if (write) cv.write(b);
  cv.store.captureByte(b);
}

// A ruby of `notation` begins: it becomes the notation of the latest ruby,
// its entry is begun, and readingPrefix is written, then under htmlRuby the
// notation's open.
// Example: for "<!R>漢字（かんじ）" under htmlRuby with the prefix "[" this
// writes "[<!R>".
void openRuby(Converter& cv, Notation notation);
// The same, with `open` written under htmlRuby: the opening of the form the
// ruby was read in.
void openRuby(Converter& cv, Notation notation, std::string_view open);

// The result of readReading: whether a filter dropped the ruby, and whether
// the text ended before the reading did.
struct ReadingEnd {
  bool dropped = false;
  bool textEnded = false;
};

// From p on the first byte of a reading: the reading filters, then, unless
// one dropped the ruby, the reading's capture. The reading is written,
// converted (iteration marks, new forms, and for HTML rubies parentheses
// with dropParensInReading), when the reading or markup is written, and
// captured unconverted otherwise; tags in it are skipped with dropTags on.
// The paren notation's reading ends at ） with p on its 0x6A, the HTML one
// at "</rt" with p on the '/', a gathered reading at the end of its text.
// Example: with p on the か of "かん／＼）" this writes and learns かんかん.
ReadingEnd readReading(Converter& cv, ReadingForm form);

// The steps after the reading, with p on the last byte of the ruby's markup
// (on the terminating zero byte when the text ended inside it): under
// htmlRuby the close of the latest ruby's notation, otherwise the katakana
// format; readingSuffix; unless the ruby was dropped, the decision that
// keeps or forgets its entry. The ruby's own flags are then cleared.
// Example: after the reading of "<!R>漢字（かんじ）" with the suffix "]" this
// writes "]" and learns 漢字 → かんじ.
void closeRuby(Converter& cv, Notation notation, ReadingEnd reading);
// The same, with `close` written under htmlRuby: the close of the form the
// ruby was read in.
void closeRuby(Converter& cv, Notation notation, ReadingEnd reading, std::string_view close);

// The ruby's own flags (formatApplied, joinedBefore) are cleared: it has
// ended.
void endRuby(Converter& cv);

// The text ended inside the base or the markup before the reading: the
// entry is forgotten and the scan ends.
void abandonRuby(Converter& cv);

}  // namespace kanaro::convert
