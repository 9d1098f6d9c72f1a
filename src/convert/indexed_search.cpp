#include "convert/indexed_search.h"

namespace kanaro::convert {
namespace {

using store::BaseIndex;
using store::DictionaryIndex;

// The walk of findAnnotationIndexed over the parts it needs: kLearned and
// kFixed say whether each part has nodes below its root, so that a walk of
// one part alone is compiled without the other.
template <bool kLearned, bool kFixed>
std::optional<Match> walk(const text::TextView& text, Pos p, const BaseIndex& learned,
                          const DictionaryIndex& dictionary, std::int32_t floor, const ConverterSettings& settings) {
  DictionaryIndex::Node fixedNode = DictionaryIndex::kRoot;
  BaseIndex::Node learnedNode = BaseIndex::kRoot;
  std::int32_t learnedNewest = learned.newestAt(BaseIndex::kRoot);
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
    std::int32_t entry = learnedNewest;
    if (entry < 0 && fixedNode != DictionaryIndex::kNoNode) entry = dictionary.newestAt(fixedNode);
    if (entry >= floor && (!best || entry > best->entry) && acceptsMatch(text, p, j, settings)) {
      best = Match{entry, j, at - p - j};
    }
    if (j == 0) first = b;
    // No base holds a zero byte, so the walk ends at the end of the text.
    // A part without nodes below its root is left after it.
    bool more = false;
    if constexpr (kLearned) {
      if (learnedNode != BaseIndex::kNoNode) {
        const BaseIndex::Step step = learned.step(learnedNode, b);
        learnedNode = step.node;
        learnedNewest = step.newest;
      }
      more = learnedNode != BaseIndex::kNoNode;
    } else {
      learnedNewest = -1;
    }
    if constexpr (kFixed) {
      if (fixedNode != DictionaryIndex::kNoNode) {
        fixedNode = dictionary.childAt(fixedNode, static_cast<std::size_t>(j), first, b);
      }
      more = more || fixedNode != DictionaryIndex::kNoNode;
    } else {
      fixedNode = DictionaryIndex::kNoNode;
    }
    if (!more) break;
  }
  return best;
}

}  // namespace

std::optional<Match> findAnnotationIndexed(const text::TextView& text, Pos p, const store::RubyStore& store,
                                           const ConverterSettings& settings) {
  // Both parts of the index are walked side by side: every entry of the
  // learned part is newer than every entry of the dictionary part.
  const DictionaryIndex& dictionary = store.dictionaryIndex();
  const BaseIndex& learned = store.baseIndex();
  const std::int32_t floor = store.searchFloor();
  const bool learnedNodes = learned.nodeCount() > 1;
  const bool fixedNodes = dictionary.nodeCount() > 1;
  if (learnedNodes && fixedNodes) return walk<true, true>(text, p, learned, dictionary, floor, settings);
  if (learnedNodes) return walk<true, false>(text, p, learned, dictionary, floor, settings);
  if (fixedNodes) return walk<false, true>(text, p, learned, dictionary, floor, settings);
  return walk<false, false>(text, p, learned, dictionary, floor, settings);
}

}  // namespace kanaro::convert
