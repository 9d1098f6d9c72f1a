// An index over bases that never change once it is built: the entries a
// dictionary file gave, which stay for the whole run. The same trie of
// their bytes, two at a time, as BaseIndex keeps for the bases that come
// and go, its slots kept denser since nothing is added to them: a walk
// costs a probe, rarely more, for every two bytes, and asks for the
// slots of both indexes alike. Each node knows the newest entry whose base
// ends there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "store/areas.h"
#include "store/base_slots.h"

namespace kanaro::store {

class DictionaryIndex {
 public:
  using Node = base_slots::Node;
  static constexpr Node kNoNode = base_slots::kNoNode;
  static constexpr Node kRoot = base_slots::kRoot;
  using Step = base_slots::Step;

  // Indexes bases[i] as entry i. An index of no bases has the root alone.
  // REQUIRES: fewer than kMostEntries bases, fewer bytes in all than
  // kMostNodes.
  // Example: DictionaryIndex({"漢字", "漢"}) has the root, 漢's node (newest
  // entry 1) and 字's below it (entry 0).
  explicit DictionaryIndex(std::span<const std::string_view> bases = {});

  // As BaseIndex gives them, for the bases indexed here. Slots read from a
  // cache forged to match its hash may hold anything: a look-up still ends
  // within its probes, and never gives an entry beyond newest().
  Step root() const {
    return {kRoot, entryOf(rootSlot_ >> base_slots::kHeldShift), (rootSlot_ & base_slots::kHalvesBit) != 0,
            (rootSlot_ & base_slots::kFullBit) != 0};
  }
  Step step(Node node, std::uint8_t b1, std::uint8_t b2) const {
    return table_.step<true>(base_slots::keyOf(node, b1, b2), *this);
  }
  std::int32_t newestAfter(Node node, std::uint8_t b) const {
    return table_.step<true>(base_slots::halfKeyOf(node, b), *this).newest;
  }
  // The newest indexed entry whose base is exactly `bytes`; -1 when none is.
  std::int32_t newestWith(std::string_view bytes) const;

  // Entries 0 to newest() are indexed; -1 when none is.
  std::int32_t newest() const { return newest_; }
  // The entry a slot's held number names (-1 for none, never one beyond
  // newest()), and the slots, for walks that read them themselves.
  std::int32_t entryOfHeld(std::uint64_t held) const { return entryOf(held); }
  const base_slots::Table& table() const { return table_; }
  // Nodes, the root included.
  std::size_t nodeCount() const { return nodeCount_; }

  // The most nodes and entries an index can have: the store's pool and
  // table hold fewer.
  static constexpr std::size_t kMostNodes = std::size_t{1} << 22;
  static constexpr std::int32_t kMostEntries = (std::int32_t{1} << 21) - 1;
  static_assert(static_cast<std::size_t>(kMostEntries) <= base_slots::kMostHeld);

  // What a cache of the index keeps: the slots, laid out as base_slots has
  // them; the root's held entry and marks as a slot holds them; how far
  // from its home any key lies, at most.
  std::span<const std::uint64_t> slots() const { return {table_.slots, table_.mask + 1}; }
  std::uint64_t rootSlot() const { return rootSlot_; }
  std::size_t probes() const { return table_.probes; }

  // The index that `slots` (as slots() gave them) lay out, with the root's
  // slot, the probes, the node count and the newest entry as the index
  // gave them; null unless the slots are a power of two in number, at most
  // base_slots::kMostSlots, the probes from 1 to their number, the nodes
  // at most one more than the slots and the newest entry within 0 to
  // kMostEntries - 1, or -1. Whatever the slots hold, every look-up then
  // ends within the slots and gives no entry beyond the newest; that they
  // are the very slots the constructor laid out, a cache's hash tells.
  struct Shape {
    std::int32_t newest = -1;
    std::uint64_t rootSlot = 0;
    std::size_t probes = 1;
    std::size_t nodes = 1;
  };
  static bool fits(std::size_t slotCount, const Shape& shape);
  // The slots are `count` in an area of their own, which the index keeps.
  static std::unique_ptr<DictionaryIndex> fromSlots(std::unique_ptr<std::uint64_t[], AreaRelease> slots,
                                                    std::size_t count, const Shape& shape);
  // The slots lie where the caller keeps them, and must outlive the index.
  static std::unique_ptr<DictionaryIndex> overSlots(std::span<const std::uint64_t> slots, const Shape& shape);
  // True for an index over slots kept elsewhere (overSlots): in a mapped
  // file, they might change while a walk reads them.
  bool slotsElsewhere() const { return elsewhere_; }

  DictionaryIndex(const DictionaryIndex&) = delete;
  DictionaryIndex& operator=(const DictionaryIndex&) = delete;

 private:
  DictionaryIndex(std::span<const std::uint64_t> slots, const Shape& shape);
  void setTable(std::span<const std::uint64_t> slots, std::size_t probes);

  // The entry a slot holds (as `held`, shifted down), -1 for none; never
  // beyond the newest.
  std::int32_t entryOf(std::uint64_t held) const {
    const auto entry = static_cast<std::int64_t>(held) - 1;
    return static_cast<std::int32_t>(entry < newest_ ? entry : newest_);
  }
  // The table's look-ups ask entryOf.
  friend struct base_slots::Table;

  // The slots, laid out here or read from a cache into an area; neither
  // when they lie where the caller keeps them.
  std::vector<std::uint64_t> built_;
  std::unique_ptr<std::uint64_t[], AreaRelease> read_;
  base_slots::Table table_;
  std::uint64_t rootSlot_ = 0;
  std::size_t nodeCount_ = 1;
  std::int32_t newest_ = -1;
  bool elsewhere_ = false;
};

}  // namespace kanaro::store
