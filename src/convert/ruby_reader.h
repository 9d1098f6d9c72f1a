// Reads one ruby, an annotated word with its base and reading, writes what
// the settings ask for in its place and learns the pair.
#pragma once

#include <string_view>

#include "convert/converter.h"
#include "convert/markup_set.h"

namespace kanaro::convert {

// "<!R>base（reading）", also "<!r>". Entered with p on the '!' (the '<' is
// the byte before); leaves p on the 0x6A of the closing ）, or on the
// terminating zero byte when the text ends inside the ruby.
// Example: "<!R>漢字（かんじ）" writes かんじ and learns 漢字 → かんじ.
void readParenRuby(Converter& cv);

// "<ruby><rb>base</rb><rp>（</rp><rt>reading</rt><rp>）</rp></ruby>".
// Entered with p on the 'r' after the '<'; the opening, middle and closing
// markup are skipped by their lengths, not parsed. Leaves p on the last
// byte of the closing markup, or on the terminating zero byte.
void readHtmlRuby(Converter& cv);

// How the reading of one ruby ends, for the steps that every notation's
// reader shares.
struct RubyEnding {
  Notation notation;
  std::string_view close;   // written after the reading under htmlRuby
  std::string_view closer;  // what ends the reading: ）, "</rt", 》 or )
  // The plain-text notation: where its reader found the closer.
  Pos closerAt = -1;
};

// Entered with p on the first byte of a reading, the base captured: the
// reading filters, the reading captured (and written, converted, where the
// settings ask), the after-reading steps and the learning decision. Leaves
// p on the last byte of the ruby's markup, or on the terminating zero byte.
void finishRuby(Converter& cv, const RubyEnding& ending);

}  // namespace kanaro::convert
