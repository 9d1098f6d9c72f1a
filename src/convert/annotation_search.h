// Finding a learned base in plain text: the comparison of one base with the
// text, the acceptance rules for a match, and the search over the ruby
// table that picks the entry automatic annotation uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/converter_settings.h"
#include "store/ruby_store.h"
#include "text/text_view.h"

namespace kanaro::convert {

using text::Pos;

// A base that matched the text at a position.
struct BaseMatch {
  Pos baseLength = 0;  // bytes of the base, all matched
  Pos skipped = 0;     // text bytes passed over as span elements

  bool operator==(const BaseMatch&) const = default;
};

// The position after the span element that starts at `at` ("<span" up to
// and including the first "</span>"), `at` itself when none starts there,
// or nothing when the text ends before the span is closed.
// Example: at "<span>注</span>字" from 0 gives 15, the position of 字.
std::optional<Pos> passSpan(const text::TextView& text, Pos at);

// Compares `base` with the text at p, byte by byte. Before every base byte,
// and once more after the last, a span element that starts there ("<span"
// up to and including the first "</span>") is passed over; spans do not
// nest, and one step passes at most one. A span that is not closed before
// the end of the text makes the base fail. Reads nothing past the end of
// the text.
// Example: base 漢字 at "漢<span>［＃注］</span>字" matches with baseLength 4
// and skipped 21.
std::optional<BaseMatch> matchBaseAt(const text::TextView& text, Pos p, std::string_view base);

// For a match of one two-byte character at p: true when its neighbours let
// it stand, i.e. no kanji-class character, full-width digit or letter,
// sound mark, iteration mark or ー touches it, and no ASCII byte follows
// it or precedes it (a line start after LF or a space may precede it).
// Looks at p-2, p-1, p+2 and p+3; outside the text these read as zero, so a
// match at the very start or end of the text does not stand.
// Example: 書 in は書く stands; in 書物 and 辞書 it does not.
bool isStandaloneSingle(const text::TextView& text, Pos p, const ConverterSettings& settings);

// Whether a base of `baseLength` bytes that matched at p may be used: it
// must have at least minMatchChars characters (two bytes each), and a
// one-character base must pass isStandaloneSingle while singleCharBounds is
// on.
bool acceptsMatch(const text::TextView& text, Pos p, Pos baseLength, const ConverterSettings& settings);

// The entry automatic annotation uses at p, and how much of the text it
// covers.
struct Match {
  std::int32_t entry = -1;  // index into the ruby table
  Pos baseLength = 0;       // bytes of the entry's base
  Pos skipped = 0;          // text bytes of span elements inside or right after it

  // Text bytes the match covers.
  Pos length() const { return baseLength + skipped; }
  bool operator==(const Match&) const = default;
};

// The reference search, which findAnnotationIndexed gives the results of
// faster: visits the entries from newest down to searchFloor and returns
// the first whose base matches at p and is accepted, or nothing. The newest
// acceptable entry wins, whatever the length of older ones. Reads the store
// and the text only; costs one comparison per visited entry, each abandoned
// at its first differing byte. REQUIRES: minMatchChars of at least 1 (the
// second-character gate declines every position otherwise), so that a match
// covers at least two bytes.
// Example: with 漢字 → かんじ learned, "漢字です" at 0 gives that entry and
// length 4.
std::optional<Match> findAnnotation(const text::TextView& text, Pos p, const store::RubyStore& store,
                                    const ConverterSettings& settings);

// A search with findAnnotation's contract and results: findAnnotation
// itself, the reference, or findAnnotationIndexed, which automatic
// annotation uses.
using AnnotationSearch = std::optional<Match> (*)(const text::TextView& text, Pos p, const store::RubyStore& store,
                                                  const ConverterSettings& settings);

}  // namespace kanaro::convert
