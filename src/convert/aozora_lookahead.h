// Looking ahead over plain text for the ruby notation ｜base《reading》 and
// kanji《reading》, in time linear in the text: each walk remembers where
// it ended, so that a walk from a later start inside it ends at once
// instead of passing the same bytes again.
#pragma once

#include <algorithm>
#include <cstdint>

#include "text/sjis.h"
#include "text/text_view.h"

namespace kanaro::convert {

using text::Pos;

// A walk over the text character by character (a lead byte with the byte
// after it, any other byte alone) from a start to the first character at
// which a test holds, or to the end of the text. It remembers its last walk
// from a fresh start. Two walks agree on where characters begin from the
// first byte after a byte that is not a lead byte, so a later walk from a
// start inside the remembered one takes it over there; a walk whose every
// step took two bytes is taken over at once from any start that it passed.
class RememberedWalk {
 public:
  // The first character boundary at or after `from`, walking from `from`,
  // where `stop` holds; the end of the text when there is none. `stop` must
  // depend on the text alone, the same for every walk.
  template <class Stop>
  Pos find(const text::TextView& text, Pos from, Stop stop) {
    if (from_ >= 0 && from >= from_ && from <= at_ && (from == from_ || (twoByteSteps_ && (from - from_) % 2 == 0))) {
      return at_;
    }
    bool twoByteSteps = true;
    for (Pos x = from;;) {
      if (x > from && from_ >= 0 && from >= from_ && x <= at_ && !text::isLeadByte(text.at(x - 1))) return at_;
      if (x >= text.size() || stop(x)) {
        if (x > text.size()) x = text.size();  // a lead byte that ends the text
        from_ = from;
        at_ = x;
        twoByteSteps_ = twoByteSteps;
        return x;
      }
      const bool lead = text::isLeadByte(text.at(x));
      twoByteSteps = twoByteSteps && lead;
      x += lead ? 2 : 1;
    }
  }

 private:
  Pos from_ = -1;  // start of the remembered walk, -1 before the first
  Pos at_ = -1;    // where it stopped
  bool twoByteSteps_ = false;
};

// A walk over a run of two-byte characters, such as a run of kanji: from a
// start two bytes at a time to the first position at which a test holds,
// or to the end of the text. The test must hold wherever no two-byte
// character begins (a byte that is not a lead byte, a lead byte that ends
// the text). It remembers its last walk: a later walk from a start inside
// it at an even distance from its start ends at once, and so does one that
// reaches its start.
class TwoByteRunWalk {
 public:
  template <class Stop>
  Pos find(const text::TextView& text, Pos from, Stop stop) {
    if (from >= from_ && from <= at_ && (from - from_) % 2 == 0) return at_;
    Pos x = from;
    while (x < text.size() && !stop(x)) {
      x += 2;
      if (x == from_) {
        x = at_;
        break;
      }
    }
    from_ = from;
    at_ = std::min(x, text.size());  // a lead byte that ends the text
    return at_;
  }

 private:
  Pos from_ = -1;  // start of the remembered walk, -1 before the first
  Pos at_ = -1;    // where it stopped
};

// What the look-ahead of one reader has found so far.
struct AozoraLookahead {
  TwoByteRunWalk kanjiRun;        // to the end of a run of kanji
  RememberedWalk closers[3];      // to 》, ） or ) on the line, by form
  RememberedWalk emphasisCloser;  // to 》》 on the line
  // The last run judged: where it ends and, when it is a ruby's base, where
  // its reading's 》 stands (-1 when it is not one).
  Pos judgedRunEnd = -1;
  Pos judgedRunCloser = -1;
};

// The state the notation's reader keeps over one scan.
struct AozoraState {
  AozoraLookahead scan;        // for the scan's own positions
  AozoraLookahead annotation;  // for the checks of automatic annotation
  // The 》》 that ends the emphasis being read, -1 when none.
  Pos emphasisClose = -1;
  // The run of kanji that readAozoraRuby found last to be no base, from the
  // character it declined: all of it is plain text.
  Pos plainRunFrom = -1;
  Pos plainRunEnd = -1;
  // True when q is a character of that run.
  bool insidePlainRun(Pos q) const { return q >= plainRunFrom && q < plainRunEnd && (q - plainRunFrom) % 2 == 0; }
  // Automatic annotation's forward walk to the next ruby: started at
  // `walkFrom`, checked up to `walkAt`; `nextRuby` is where the first ruby
  // after walkFrom begins (-1 while none has been found).
  Pos walkFrom = -1;
  Pos walkAt = -1;
  bool walkAfterRunChar = false;
  Pos nextRuby = -1;
};

}  // namespace kanaro::convert
