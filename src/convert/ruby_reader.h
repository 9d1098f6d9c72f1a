// Reads one ruby, an annotated word with its base and reading, writes what
// the settings ask for in its place and learns the pair.
#pragma once

#include "convert/converter.h"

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

}  // namespace kanaro::convert
