#include "convert/indexed_search.h"

#include <algorithm>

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

// What acceptsMatch asks of a base of j bytes, with the settings read once
// a walk and the test of a lone character's neighbours made at most once.
class LengthRule {
 public:
  LengthRule(const text::TextView& text, Pos p, const ConverterSettings& s)
      : text_(text), p_(p), settings_(s), minBytes_(2 * static_cast<std::int64_t>(s.minMatchChars)) {}
  // Whether the empty base may match, so that the roots' entries count.
  bool acceptsEmpty() const { return minBytes_ <= 0; }
  bool accepts(Pos j) {
    if (static_cast<std::int64_t>(j) < minBytes_) return false;
    if (j != 2 || !settings_.singleCharBounds) return true;
    if (standalone_ < 0) standalone_ = isStandaloneSingle(text_, p_, settings_) ? 1 : 0;
    return standalone_ == 1;
  }

 private:
  const text::TextView& text_;
  Pos p_;
  const ConverterSettings& settings_;
  std::int64_t minBytes_;
  int standalone_ = -1;  // not asked yet
};

// The walk of findAnnotationIndexed over the parts it needs: kLearned and
// kFixed say whether each part has nodes below its root, so that a walk of
// one part alone is compiled without the other. Both parts are walked two
// bytes at a time, side by side.
template <bool kLearned, bool kFixed>
std::optional<Match> walk(const text::TextView& text, Pos p, const store::RubyStore& store, const BaseIndex& learned,
                          const DictionaryIndex& dictionary, std::int32_t floor, const ConverterSettings& settings) {
  LengthRule rule(text, p, settings);
  std::optional<Match> best;
  // The newest base of j bytes is `entry`, its match ending at `end` (after
  // any span elements that follow it): the bases of j bytes all match with
  // the same length, so they are all accepted or all turned down, and
  // whether they are is asked only when there is a candidate.
  const auto consider = [&](std::int32_t entry, Pos j, Pos end) {
    if (entry >= floor && (!best || entry > best->entry) && rule.accepts(j)) {
      best = Match{entry, j, end - p - j};
      // The annotation reads the entry's record next: it comes into the
      // cache while the walk goes on.
      __builtin_prefetch(&store.entry(entry));
    }
  };
  // The next base byte is compared with the text at `at`, which reads b:
  // the steps of matchBaseAt, which are the same for every base.
  Pos at = p;
  std::uint8_t b = text.at(at);
  if (!passSpanAt(text, at, b)) return best;
  // The empty base, at either root; a learned entry is newer than any of
  // the dictionary.
  BaseIndex::Step node = learned.root();
  DictionaryIndex::Step fixed{DictionaryIndex::kNoNode, -1, false, false};
  if (kFixed || rule.acceptsEmpty()) fixed = dictionary.root();
  if (rule.acceptsEmpty()) consider(node.newest >= 0 ? node.newest : fixed.newest, 0, at);
  if constexpr (!kLearned) node.node = BaseIndex::kNoNode;
  if constexpr (!kFixed) fixed.node = DictionaryIndex::kNoNode;
  // j bytes matched; node is the learned node of them, fixed the
  // dictionary's. No base holds a zero byte, so the walk ends at the end
  // of the text. (Whatever a dictionary's slots hold, a walk through them
  // never comes back to a node, since each has one parent: it ends.)
  for (Pos j = 0; node.node != BaseIndex::kNoNode || fixed.node != DictionaryIndex::kNoNode; j += 2) {
    const std::uint8_t b1 = b;
    ++at;
    b = text.at(at);
    if (!passSpanAt(text, at, b)) break;
    // Bases of j + 1 bytes: half nodes.
    std::int32_t entry = -1;
    if constexpr (kLearned) {
      if (node.halves) entry = learned.newestAfter(node.node, b1);
    }
    if constexpr (kFixed) {
      if (entry < 0 && fixed.halves) entry = dictionary.newestAfter(fixed.node, b1);
    }
    consider(entry, j + 1, at);
    // A node without children of two bytes more ends its part of the walk.
    if (!node.full) node.node = BaseIndex::kNoNode;
    if (!fixed.full) fixed.node = DictionaryIndex::kNoNode;
    if (node.node == BaseIndex::kNoNode && fixed.node == DictionaryIndex::kNoNode) break;
    const std::uint8_t b2 = b;
    ++at;
    b = text.at(at);
    if (!passSpanAt(text, at, b)) break;
    // Bases of j + 2 bytes.
    entry = -1;
    if constexpr (kLearned) {
      if (node.node != BaseIndex::kNoNode) {
        node = learned.step(node.node, b1, b2);
        entry = node.newest;
      }
    }
    if constexpr (kFixed) {
      if (fixed.node != DictionaryIndex::kNoNode) {
        fixed = dictionary.step(fixed.node, b1, b2);
        if (entry < 0) entry = fixed.newest;
      }
    }
    consider(entry, j + 2, at);
  }
  return best;
}

// The walk of the learned part alone, where the empty base may not match:
// what walk<true, false> gives, read straight from the slots. An entry is
// kept as the number its slot holds, which grows with the entry, so that
// one comparison tells whether it is newer than the best and its number
// is worked out once, for the match.
std::optional<Match> walkLearned(const text::TextView& text, Pos p, const store::RubyStore& store,
                                 const BaseIndex& learned, std::int32_t floor, const ConverterSettings& settings) {
  namespace slots = store::base_slots;
  LengthRule rule(text, p, settings);
  const slots::Table& table = learned.table();
  // A held number n names entry firstEntry + n - 1: the floor's number.
  const std::int64_t heldFloor = std::max<std::int64_t>(1, std::int64_t{floor} - learned.firstEntry() + 1);
  std::uint64_t bestHeld = 0;  // none
  Pos bestLength = 0;
  Pos bestEnd = 0;
  const auto consider = [&](std::uint64_t held, Pos j, Pos end) {
    if (static_cast<std::int64_t>(held) >= heldFloor && held > bestHeld && rule.accepts(j)) {
      bestHeld = held;
      bestLength = j;
      bestEnd = end;
      // The annotation reads the entry's record next.
      __builtin_prefetch(&store.entry(learned.entryOfHeld(held)));
    }
  };
  Pos at = p;
  std::uint8_t b = text.at(at);
  if (!passSpanAt(text, at, b)) return std::nullopt;
  // The root's marks, as its slot would hold them.
  slots::Node node = BaseIndex::kRoot;
  std::uint64_t marks = learned.rootSlot();
  for (Pos j = 0;; j += 2) {
    const std::uint8_t b1 = b;
    ++at;
    b = text.at(at);
    if (!passSpanAt(text, at, b)) break;
    if ((marks & slots::kHalvesBit) != 0) {
      slots::Node half = BaseIndex::kNoNode;
      consider(table.find<false>(slots::halfKeyOf(node, b1), half) >> slots::kHeldShift, j + 1, at);
    }
    if ((marks & slots::kFullBit) == 0) break;
    const std::uint8_t b2 = b;
    ++at;
    b = text.at(at);
    if (!passSpanAt(text, at, b)) break;
    marks = table.find<false>(slots::keyOf(node, b1, b2), node);
    if (marks == 0) break;
    consider(marks >> slots::kHeldShift, j + 2, at);
  }
  if (bestHeld == 0) return std::nullopt;
  return Match{learned.entryOfHeld(bestHeld), bestLength, bestEnd - p - bestLength};
}

// The walk of the dictionary's part, and of the learned part when it has
// nodes below its root, where the empty base may not match: what
// walk<learnedNodes, true> gives, read straight from the slots. Each
// part's node is kept with its slot, 0 once that part has ended.
std::optional<Match> walkBoth(const text::TextView& text, Pos p, const store::RubyStore& store,
                              const BaseIndex& learned, bool learnedNodes, const DictionaryIndex& dictionary,
                              std::int32_t floor, const ConverterSettings& settings) {
  namespace slots = store::base_slots;
  LengthRule rule(text, p, settings);
  const slots::Table& learnedSlots = learned.table();
  const slots::Table& fixedSlots = dictionary.table();
  std::optional<Match> best;
  const auto consider = [&](std::int32_t entry, Pos j, Pos end) {
    if (entry >= floor && (!best || entry > best->entry) && rule.accepts(j)) {
      best = Match{entry, j, end - p - j};
      __builtin_prefetch(&store.entry(entry));
    }
  };
  Pos at = p;
  std::uint8_t b = text.at(at);
  if (!passSpanAt(text, at, b)) return best;
  slots::Node node = BaseIndex::kRoot;
  slots::Node fixed = DictionaryIndex::kRoot;
  // The roots' marks, as their slots would hold them; a root with neither
  // mark ends its part after the first byte.
  std::uint64_t nodeSlot = learnedNodes ? learned.rootSlot() : 0;
  std::uint64_t fixedSlot = dictionary.rootSlot();
  for (Pos j = 0;; j += 2) {
    const std::uint8_t b1 = b;
    ++at;
    b = text.at(at);
    if (!passSpanAt(text, at, b)) break;
    // Bases of j + 1 bytes: a learned entry is newer than any of the
    // dictionary.
    std::int32_t entry = -1;
    slots::Node half = BaseIndex::kNoNode;
    if ((nodeSlot & slots::kHalvesBit) != 0) {
      entry = learned.entryOfHeld(learnedSlots.find<false>(slots::halfKeyOf(node, b1), half) >> slots::kHeldShift);
    }
    if (entry < 0 && (fixedSlot & slots::kHalvesBit) != 0) {
      entry = dictionary.entryOfHeld(fixedSlots.find<true>(slots::halfKeyOf(fixed, b1), half) >> slots::kHeldShift);
    }
    consider(entry, j + 1, at);
    if ((nodeSlot & slots::kFullBit) == 0) nodeSlot = 0;
    if ((fixedSlot & slots::kFullBit) == 0) fixedSlot = 0;
    if (nodeSlot == 0 && fixedSlot == 0) break;
    const std::uint8_t b2 = b;
    ++at;
    b = text.at(at);
    if (!passSpanAt(text, at, b)) break;
    // Bases of j + 2 bytes.
    entry = -1;
    if (nodeSlot != 0) {
      nodeSlot = learnedSlots.find<false>(slots::keyOf(node, b1, b2), node);
      entry = learned.entryOfHeld(nodeSlot >> slots::kHeldShift);
    }
    if (fixedSlot != 0) {
      fixedSlot = fixedSlots.find<true>(slots::keyOf(fixed, b1, b2), fixed);
      if (entry < 0) entry = dictionary.entryOfHeld(fixedSlot >> slots::kHeldShift);
    }
    consider(entry, j + 2, at);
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
  if (fixedNodes && settings.minMatchChars > 0) {
    return walkBoth(text, p, store, learned, learnedNodes, dictionary, floor, settings);
  }
  if (learnedNodes && fixedNodes) return walk<true, true>(text, p, store, learned, dictionary, floor, settings);
  if (learnedNodes && settings.minMatchChars > 0) return walkLearned(text, p, store, learned, floor, settings);
  if (learnedNodes) return walk<true, false>(text, p, store, learned, dictionary, floor, settings);
  if (fixedNodes) return walk<false, true>(text, p, store, learned, dictionary, floor, settings);
  return walk<false, false>(text, p, store, learned, dictionary, floor, settings);
}

}  // namespace kanaro::convert
