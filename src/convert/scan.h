// The one pass over the input text, and what it handles itself: tags,
// single bytes and the section separator.
#pragma once

#include <memory>

#include "convert/converter.h"

namespace kanaro::convert {

// Converts the whole text into the output, from its first byte to the
// terminating zero byte, which is never written.
// Example: "a\rb" with fixLoneCr on writes "a\r\nb".
void scanText(Converter& cv);

// The scan of scanText in parts: each call of runUntil goes on from cv's
// position with cv's state, so that calls with growing limits write what
// one scanText would. The plan is made from the store as it is when the
// scan is made, as scanText makes it at its start.
class PartialScan {
 public:
  explicit PartialScan(Converter& cv);
  PartialScan(const PartialScan&) = delete;
  PartialScan& operator=(const PartialScan&) = delete;
  ~PartialScan();
  // Scans until p is at or after `until` where a position begins, or the
  // text ends. REQUIRES: a character begins at `until` (a copy run that
  // passes it is ended there).
  void runUntil(Pos until);

 private:
  struct Plan;
  Converter& cv_;
  std::unique_ptr<const Plan> plan_;
};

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
