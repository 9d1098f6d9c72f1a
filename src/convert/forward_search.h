// Searches forward through the text that remember their last answer, so that
// a text with many places that ask for the same thing is still read once.
#pragma once

#include <cstdint>

#include "text/text_view.h"

namespace kanaro::convert {

using text::Pos;
using text::TextView;

// The first byte `b` at or after `from`; text.size() when there is none.
Pos findByte(const TextView& text, Pos from, std::uint8_t b);
// The first '>' at or after `from`; text.size() when there is none.
Pos findTagEnd(const TextView& text, Pos from);
// The first "</ruby>", in any case, at or after `from`; text.size() when
// there is none.
Pos findRubyClose(const TextView& text, Pos from);

// One of the searches above with its last answer: it knows that nothing is
// found from `from_` up to `found_`, so a search from any position in that
// stretch is answered without reading the text again. When the positions
// asked for only grow, or the scan passes what a search read, all the
// searches of a run together read each byte of the text about once.
// Example: in a megabyte of "<ruby>" with no close, every opening asks for
// the next "</ruby>"; the first search reads to the end, the others cost
// nothing.
class ForwardSearch {
 public:
  using Finder = Pos (*)(const TextView&, Pos from);
  explicit ForwardSearch(Finder finder) : finder_(finder) {}

  // The first place at or after `from` where the finder finds its pattern;
  // text.size() when there is none.
  Pos next(const TextView& text, Pos from) {
    if (from < from_ || from > found_) {
      from_ = from;
      found_ = finder_(text, from);
    }
    return found_;
  }

 private:
  Finder finder_;
  // Nothing is remembered until the first search.
  Pos from_ = 1;
  Pos found_ = 0;
};

}  // namespace kanaro::convert
