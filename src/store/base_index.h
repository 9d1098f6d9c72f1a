// An index over the bases of the ruby table: a trie of their bytes, taken
// two at a time, in which every node knows the newest entry whose base ends
// there. Entries come and go at the newest end only, as in the table, so the
// index is a stack too: removing the newest entry also removes the nodes
// that adding it made, and leaves the index exactly as it was before that
// entry came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/base_slots.h"

namespace kanaro::store {

class BaseIndex {
 public:
  // Nodes and steps as base_slots has them.
  using Node = base_slots::Node;
  static constexpr Node kNoNode = base_slots::kNoNode;
  static constexpr Node kRoot = base_slots::kRoot;
  using Step = base_slots::Step;
  // Nodes there may be. A base of n bytes makes at most (n + 1) / 2 of them,
  // so bases that lie apart in a pool, each with its zero byte, need at
  // most one per two bytes of the pool.
  static constexpr std::size_t kMaxNodes = std::size_t{1} << 22;
  // Entries there may be.
  static constexpr std::size_t kMaxEntries = (std::size_t{1} << 21) - 1;

  // Entries are numbered from firstEntry on: the older ones are in another
  // index. The slots grow when more than `loadPercent` of them would be in
  // use: at half, a probe for bytes no base has stops soon; an index that
  // stops changing may be kept denser (see takeSlots).
  explicit BaseIndex(std::int32_t firstEntry = 0, int loadPercent = 50);

  // The node for the bytes of `node` followed by b1 b2; kNoNode when no
  // indexed base begins with them. Costs one hash probe, rarely more.
  Step step(Node node, std::uint8_t b1, std::uint8_t b2) const {
    return table_.step<false>(base_slots::keyOf(node, b1, b2), *this);
  }
  // The newest entry whose base is the bytes of `node` followed by b;
  // -1 when none is. Worth asking only where the node has half children.
  std::int32_t newestAfter(Node node, std::uint8_t b) const {
    return table_.step<false>(base_slots::halfKeyOf(node, b), *this).newest;
  }
  // The root's newest entry (that of the empty base) and its children, as
  // a step gives them for any node.
  Step root() const {
    return {kRoot, entryOf(rootHeld_), (rootMarks_ & base_slots::kHalvesBit) != 0,
            (rootMarks_ & base_slots::kFullBit) != 0};
  }

  // The newest indexed entry whose base is exactly `bytes`; -1 when none is.
  std::int32_t newestWith(std::string_view bytes) const;

  // Entries firstEntry to newest() are indexed; firstEntry - 1 when none is.
  std::int32_t newest() const { return firstEntry_ + static_cast<std::int32_t>(entries_.size()) - 1; }
  // Adds entry newest() + 1 with its base. Costs one step per two bytes of
  // it. REQUIRES: fewer than kMaxNodes nodes, kMaxEntries entries.
  // Example: push("漢字") after push("漢") adds the node of 字's two bytes.
  void push(std::string_view base);
  // Removes the newest entry and the nodes that only it needed.
  // REQUIRES: an entry is indexed.
  void pop();
  // Removes every entry above `index`, down to the first at most.
  void popAbove(std::int32_t index) {
    while (newest() > index && !entries_.empty()) pop();
  }

  // Entries indexed.
  std::size_t entryCount() const { return entries_.size(); }
  // The first entry indexed here, and the one a slot's held number names
  // (-1 for none), for walks that read the slots themselves.
  std::int32_t firstEntry() const { return firstEntry_; }
  std::int32_t entryOfHeld(std::uint64_t held) const { return entryOf(held); }
  const base_slots::Table& table() const { return table_; }

  // The root's held entry and marks as a slot holds them (with no key), and
  // the slots as base_slots lays them out, taken out (the index is left
  // without any): what an index of bases that no longer change keeps of
  // this one.
  std::uint64_t rootSlot() const { return rootHeld_ << base_slots::kHeldShift | rootMarks_; }
  std::vector<std::uint64_t> takeSlots() && { return std::move(slots_); }
  // Nodes in use, the root included.
  std::size_t nodeCount() const { return created_.size() + 1; }

 private:
  struct EntryRecord {
    Node node;                  // where its base ends
    std::int32_t older;         // the entry that node held before, -1 when none
    std::uint32_t nodesBefore;  // nodes created before it
    bool markedParent;          // its first node made was the first child of its kind of its parent
  };

  // A node is its slot, laid out as base_slots has it.
  std::size_t home(std::uint64_t key) const { return base_slots::home(key, table_.shift); }
  std::int32_t entryOf(std::uint64_t held) const {
    return held == 0 ? -1 : firstEntry_ + static_cast<std::int32_t>(held) - 1;
  }
  // The table's look-ups ask entryOf.
  friend struct base_slots::Table;
  std::uint64_t heldOf(std::int32_t entry) const {
    return entry < 0 ? 0 : static_cast<std::uint64_t>(entry - firstEntry_ + 1);
  }
  // The node of `key`, kNoNode when there is none.
  Node find(std::uint64_t key) const;
  // The child of `parent` whose key without the parent is `bytesKey`, made
  // when there is none, with the parent marked for a child of its kind;
  // `parent` is renumbered when the slots grow. `markedParent` is set when
  // the first node made since `nodesBefore` marked its parent.
  Node findOrMake(Node& parent, std::uint64_t bytesKey, std::size_t nodesBefore, bool& markedParent);
  std::int32_t newestAt(Node node) const;
  void setNewest(Node node, std::int32_t entry);
  // Sets or clears a mark of the children a node has.
  void setMark(Node node, std::uint64_t mark, bool on);
  bool hasMark(Node node, std::uint64_t mark) const;
  Node insert(std::uint64_t slot);
  // Doubles the slots; `parent`, a node in use, gets its new number.
  void growSlots(Node& parent);

  std::int32_t firstEntry_;
  std::uint64_t rootHeld_ = 0;   // as a slot holds it
  std::uint64_t rootMarks_ = 0;  // as a slot holds them
  std::vector<EntryRecord> entries_;
  // Open addressing with linear probing. Nodes are only ever removed newest
  // first, and the slots are always filled in the order the nodes were
  // created (a rehash inserts them in that order too), so clearing the
  // newest node's slot leaves exactly the slots there were before it was
  // added.
  std::vector<std::uint64_t> slots_;
  // The nodes in the order they were created.
  std::vector<Node> created_;
  int loadPercent_;
  // The slots to look up in, a power of two of them; every look-up meets an
  // empty slot, since the slots are never all in use, so none needs the
  // bound of its probes.
  base_slots::Table table_;
  void setTable() { table_ = base_slots::Table::over(slots_.data(), slots_.size(), slots_.size()); }
};

}  // namespace kanaro::store
