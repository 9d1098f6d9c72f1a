// The search automatic annotation uses: the ruby store's index over the
// bases, walked along the text, in place of a pass over the whole table.
#pragma once

#include <optional>

#include "convert/annotation_search.h"

namespace kanaro::convert {

// Gives what findAnnotation gives, in every case: the newest entry from
// newest down to searchFloor whose base matches at p (span elements passed
// over as matchBaseAt does) and is accepted. Walks the index along the text
// once, every base that matches at p being a path from its root; each node
// passed holds the newest entry with the base of its depth, so the walk
// costs a step per byte (per two bytes in the learned part) of the longest
// base that begins to match, however many entries the table holds. Builds
// the store's index at its first call.
// REQUIRES: no entry is being built, as is so wherever the scan searches:
// the index holds a ruby's own entry from keepEntry on, where the
// reference would see it from beginEntry on.
// Example: with 漢字 → かんじ learned, "漢字です" at 0 gives that entry and
// length 4.
std::optional<Match> findAnnotationIndexed(const text::TextView& text, Pos p, const store::RubyStore& store,
                                           const ConverterSettings& settings);

}  // namespace kanaro::convert
