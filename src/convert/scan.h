// The one pass over the input text, and what it handles itself: tags,
// single bytes and the section separator.
#pragma once

#include "convert/converter.h"

namespace kanaro::convert {

// Converts the whole text into the output, from its first byte to the
// terminating zero byte, which is never written.
// Example: "a\rb" with fixLoneCr on writes "a\r\nb".
void scanText(Converter& cv);

// With resetAtSeparator on and the text at `at` beginning with the
// separator (compared up to its first space), the ruby store forgets what it
// learned. Writes and consumes nothing.
void checkSeparator(Converter& cv, Pos at);

// Passes one tag, written when dropTags is off. Entered with p on the byte
// after the '<', which is passed over unexamined; leaves p on the '>' that
// ends the tag (nested '<' and comments taken into account). A tag that the
// text ends inside is no tag: its '<' is written as a one-byte character,
// p is left on it, and from then on every '<' that opens no ruby is such a
// character too.
// Example: "<a <b> c>d" is one tag; with dropTags on only "d" is written.
// "x<b>y<z" writes "xy<z".
void passTag(Converter& cv);

// What a '<' opens, judged from the bytes after it.
enum class Markup { parenRuby, htmlRuby, tag };
// `afterLt` is the position after the '<'. "!R>" or "!r>" opens the paren
// notation, "ruby" (in any case, anything after it) the HTML notation, which
// the scan reads as a ruby of the fixed form, as another HTML ruby element,
// or, when it is neither, as a tag.
Markup markupAt(const text::TextView& text, Pos afterLt);

}  // namespace kanaro::convert
