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

// The walk of findAnnotationIndexed: both parts of the index two bytes at
// a time, side by side, read straight from their slots. Each part's node
// is kept with its slot, whose marks tell whether it has half children and
// children of two bytes more; the slot is 0 once that part has ended, and
// from the start for a part with no nodes below its root. kFixed says
// whether the dictionary's part has any, so that a walk of the learned
// part alone is compiled without the other; kBounded, that the
// dictionary's slots lie where a file is mapped (see below).
template <bool kFixed, bool kBounded = false>
std::optional<Match> walk(const text::TextView& text, Pos p, const store::RubyStore& store, const BaseIndex& learned,
                          const DictionaryIndex& dictionary, std::int32_t floor, const ConverterSettings& settings) {
  namespace slots = store::base_slots;
  LengthRule rule(text, p, settings);
  const slots::Table& learnedSlots = learned.table();
  const slots::Table& fixedSlots = dictionary.table();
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
  if (rule.acceptsEmpty()) {
    const std::int32_t entry = learned.root().newest;
    consider(entry >= 0 ? entry : dictionary.root().newest, 0, at);
  }
  slots::Node node = BaseIndex::kRoot;
  slots::Node fixed = DictionaryIndex::kRoot;
  std::uint64_t nodeSlot = learned.nodeCount() > 1 ? learned.rootSlot() : 0;
  std::uint64_t fixedSlot = kFixed ? dictionary.rootSlot() : 0;
  // j bytes matched. No base holds a zero byte, so the walk ends at the end
  // of the text. (Whatever a dictionary's slots hold, a walk through them
  // never comes back to a node, since each has one parent: it ends. Slots
  // read where a cache file is mapped might still change under the walk,
  // so that walk ends at the end of the text in any case.)
  for (Pos j = 0; (nodeSlot != 0 || fixedSlot != 0) && (!kBounded || at < text.size()); j += 2) {
    const std::uint8_t b1 = b;
    ++at;
    b = text.at(at);
    if (!passSpanAt(text, at, b)) break;
    // Bases of j + 1 bytes: half nodes.
    std::int32_t entry = -1;
    slots::Node half = BaseIndex::kNoNode;
    if ((nodeSlot & slots::kHalvesBit) != 0) {
      entry = learned.entryOfHeld(learnedSlots.find<false>(slots::halfKeyOf(node, b1), half) >> slots::kHeldShift);
    }
    if (kFixed && entry < 0 && (fixedSlot & slots::kHalvesBit) != 0) {
      entry = dictionary.entryOfHeld(fixedSlots.find<true>(slots::halfKeyOf(fixed, b1), half) >> slots::kHeldShift);
    }
    consider(entry, j + 1, at);
    // A node without children of two bytes more ends its part of the walk.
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
    if (kFixed && fixedSlot != 0) {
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
  // Every entry of the learned part is newer than every entry of the
  // dictionary part.
  const BaseIndex& learned = store.baseIndex();
  const DictionaryIndex& dictionary = store.dictionaryIndex();
  if (dictionary.nodeCount() > 1) {
    if (dictionary.slotsElsewhere()) {
      return walk<true, true>(text, p, store, learned, dictionary, store.searchFloor(), settings);
    }
    return walk<true>(text, p, store, learned, dictionary, store.searchFloor(), settings);
  }
  return walk<false>(text, p, store, learned, dictionary, store.searchFloor(), settings);
}

}  // namespace kanaro::convert
