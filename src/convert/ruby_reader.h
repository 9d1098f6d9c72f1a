// Reads one ruby of the paren notation or one HTML ruby of the fixed form,
// an annotated word with its base and reading, writes what the settings ask
// for in its place and learns the pair. Other HTML ruby elements are read
// by html_ruby_reader.h.
#pragma once

#include <cstring>

#include "convert/converter.h"

namespace kanaro::convert {

// "<!R>base（reading）", also "<!r>". Entered with p on the '!' (the '<' is
// the byte before); leaves p on the 0x6A of the closing ）, or on the
// terminating zero byte when the text ends inside the ruby.
// Example: "<!R>漢字（かんじ）" writes かんじ and learns 漢字 → かんじ.
void readParenRuby(Converter& cv);

// True when the "<ruby" at `lt` has the fixed form that readHtmlRuby's
// skips expect, or has it as far as the text goes: an opening "<ruby>" or
// "<ruby …>" whose "<rb>" ends where the opening skip puts the base, a base
// up to "</rb" and a reading up to "</rt" with no ruby tag in them, exactly
// "</rb><rp>（</rp><rt>" between them and "</rt><rp>）</rp></ruby>" (or
// "…</RUBY>") after the reading. Reads no further than the first ruby tag
// after the opening, give or take the fixed parts.
// Example: "<ruby><rb>漢字</rb><rp>（</rp><rt>かんじ</rt><rp>）</rp></ruby>"
// has it; "<ruby>漢字<rt>かんじ</rt></ruby>" has not.
// The common HTML form, "<ruby>" and no "<rb>", is let go here, where the
// scan calls it, without a call.
bool hasFixedHtmlFormPastQuickTest(const Converter& cv, Pos lt);
inline bool hasFixedHtmlForm(const Converter& cv, Pos lt) {
  const TextView& text = cv.text;
  if (lt >= 0 && lt + 10 <= text.size() && text.data()[lt + 5] == '>' &&
      std::memcmp(text.data() + lt + 5, "><rb>", 5) != 0) {
    return false;
  }
  return hasFixedHtmlFormPastQuickTest(cv, lt);
}

// "<ruby><rb>base</rb><rp>（</rp><rt>reading</rt><rp>）</rp></ruby>".
// Entered with p on the 'r' after the '<'; the opening, middle and closing
// markup are skipped by their lengths, not parsed. Leaves p on the last
// byte of the closing markup, or on the terminating zero byte.
// Example: that ruby with 漢字 and かんじ writes かんじ and learns the pair.
void readHtmlRuby(Converter& cv);

}  // namespace kanaro::convert
