#include "convert/indexed_search.h"

namespace kanaro::convert {
namespace {

using store::BaseIndex;
using store::DictionaryIndex;

// Passes a span element that starts at `at`, as matchBaseAt does before
// every base byte; false when it is not closed, which fails every base that
// reaches it. Only a '<' can open one.
bool passSpanAt(const text::TextView& text, Pos& at, std::uint8_t& b) {
  if (b != '<') return true;
  const auto next = passSpan(text, at);
  if (!next) return false;
  at = *next;
  b = text.at(at);
  return true;
}

// The walk of findAnnotationIndexed over the parts it needs: kLearned and
// kFixed say whether each part has nodes below its root, so that a walk of
// one part alone is compiled without the other.
template <bool kLearned, bool kFixed>
std::optional<Match> walk(const text::TextView& text, Pos p, const store::RubyStore& store, const BaseIndex& learned,
                          const DictionaryIndex& dictionary, std::int32_t floor, const ConverterSettings& settings) {
  std::optional<Match> best;
  // j base bytes matched, the next one compared with the text at `at`: the
  // steps of matchBaseAt, which are the same for every base.
  Pos at = p;
  std::uint8_t b = text.at(at);
  if (!passSpanAt(text, at, b)) return best;
  // j = 0: the empty base, at either root; a learned entry is newer than
  // any of the dictionary.
  std::int32_t entry = learned.newestAt(BaseIndex::kRoot);
  if (entry < 0) entry = dictionary.newestAt(DictionaryIndex::kRoot);
  if (entry >= floor && acceptsMatch(text, p, 0, settings)) best = Match{entry, 0, at - p};
  const std::uint8_t first = b;
  BaseIndex::Step learnedStep{BaseIndex::kNoNode, -1};
  if constexpr (kLearned) learnedStep = learned.step(BaseIndex::kRoot, b);
  DictionaryIndex::Node fixedNode = DictionaryIndex::kNoNode;
  if constexpr (kFixed) fixedNode = dictionary.childAt(DictionaryIndex::kRoot, 0, first, b);
  // No base holds a zero byte, so the walk ends at the end of the text.
  for (Pos j = 1; learnedStep.node != BaseIndex::kNoNode || fixedNode != DictionaryIndex::kNoNode; ++j) {
    ++at;
    b = text.at(at);
    if (!passSpanAt(text, at, b)) break;
    // The bases of j bytes all match here with the same length, so they are
    // all accepted or all turned down; the newest of them is the candidate.
    // Whether they are accepted is asked only when there is one.
    entry = learnedStep.newest;
    if constexpr (kFixed) {
      if (entry < 0 && fixedNode != DictionaryIndex::kNoNode) entry = dictionary.newestAt(fixedNode);
    }
    if (entry >= floor && (!best || entry > best->entry) && acceptsMatch(text, p, j, settings)) {
      best = Match{entry, j, at - p - j};
      // The annotation reads the entry's record next: it comes into the
      // cache while the walk goes on.
      __builtin_prefetch(&store.entry(entry));
    }
    if constexpr (kLearned) {
      if (learnedStep.node != BaseIndex::kNoNode) learnedStep = learned.step(learnedStep.node, b);
    }
    if constexpr (kFixed) {
      if (fixedNode != DictionaryIndex::kNoNode) {
        fixedNode = dictionary.childAt(fixedNode, static_cast<std::size_t>(j), first, b);
      }
    }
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
  if (learnedNodes && fixedNodes) return walk<true, true>(text, p, store, learned, dictionary, floor, settings);
  if (learnedNodes) return walk<true, false>(text, p, store, learned, dictionary, floor, settings);
  if (fixedNodes) return walk<false, true>(text, p, store, learned, dictionary, floor, settings);
  return walk<false, false>(text, p, store, learned, dictionary, floor, settings);
}

}  // namespace kanaro::convert
