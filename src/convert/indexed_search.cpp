#include "convert/indexed_search.h"

namespace kanaro::convert {

std::optional<Match> findAnnotationIndexed(const text::TextView& text, Pos p, const store::RubyStore& store,
                                           const ConverterSettings& settings) {
  const store::BaseIndex& index = store.baseIndex();
  std::optional<Match> best;
  store::BaseIndex::Node node = store::BaseIndex::kRoot;
  // j base bytes matched, the next one compared with the text at `at`: the
  // steps of matchBaseAt, which are the same for every base.
  for (Pos j = 0, at = p;; ++j, ++at) {
    const auto next = passSpan(text, at);
    if (!next) break;  // an unclosed span fails every base that reaches it
    at = *next;
    // The bases of j bytes all match here with the same length, so they are
    // all accepted or all turned down; the newest of them is the candidate.
    if (acceptsMatch(text, p, j, settings)) {
      const std::int32_t entry = index.newestAt(node);
      if (entry >= store.searchFloor() && (!best || entry > best->entry)) best = Match{entry, j, at - p - j};
    }
    // No base holds a zero byte, so the walk ends at the end of the text.
    node = index.child(node, text.at(at));
    if (node == store::BaseIndex::kNoNode) break;
  }
  return best;
}

}  // namespace kanaro::convert
