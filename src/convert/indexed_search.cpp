#include "convert/indexed_search.h"

namespace kanaro::convert {

std::optional<Match> findAnnotationIndexed(const text::TextView& text, Pos p, const store::RubyStore& store,
                                           const ConverterSettings& settings) {
  // Both parts of the index are walked side by side: every entry of the
  // learned part is newer than every entry of the dictionary part.
  const store::DictionaryIndex& dictionary = store.dictionaryIndex();
  const store::BaseIndex& learned = store.baseIndex();
  store::DictionaryIndex::Node fixedNode = store::DictionaryIndex::kRoot;
  store::BaseIndex::Node learnedNode = store::BaseIndex::kRoot;
  const std::int32_t floor = store.searchFloor();
  std::uint8_t first = 0;
  std::optional<Match> best;
  // j base bytes matched, the next one compared with the text at `at`: the
  // steps of matchBaseAt, which are the same for every base.
  for (Pos j = 0, at = p;; ++j, ++at) {
    std::uint8_t b = text.at(at);
    // Only a '<' can open a span element.
    if (b == '<') {
      const auto next = passSpan(text, at);
      if (!next) break;  // an unclosed span fails every base that reaches it
      at = *next;
      b = text.at(at);
    }
    // The bases of j bytes all match here with the same length, so they are
    // all accepted or all turned down; the newest of them is the candidate.
    // Whether they are accepted is asked only when there is one.
    std::int32_t entry = learnedNode == store::BaseIndex::kNoNode ? -1 : learned.newestAt(learnedNode);
    if (entry < 0 && fixedNode != store::DictionaryIndex::kNoNode) entry = dictionary.newestAt(fixedNode);
    if (entry >= floor && (!best || entry > best->entry) && acceptsMatch(text, p, j, settings)) {
      best = Match{entry, j, at - p - j};
    }
    // No base holds a zero byte, so the walk ends at the end of the text.
    if (j == 0) first = b;
    if (learnedNode != store::BaseIndex::kNoNode) learnedNode = learned.child(learnedNode, b);
    if (fixedNode != store::DictionaryIndex::kNoNode) {
      fixedNode = dictionary.childAt(fixedNode, static_cast<std::size_t>(j), first, b);
    }
    if (learnedNode == store::BaseIndex::kNoNode && fixedNode == store::DictionaryIndex::kNoNode) break;
  }
  return best;
}

}  // namespace kanaro::convert
