// An index over the bases of the ruby table: a trie of their bytes in which
// every node knows the newest entry whose base ends there. Entries come and
// go at the newest end only, as in the table, so the index is a stack too:
// removing the newest entry also removes the nodes that adding it made, and
// leaves the index exactly as it was before that entry came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kanaro::store {

class BaseIndex {
 public:
  using Node = std::uint32_t;
  static constexpr Node kNoNode = 0;
  // The node of the empty base; every walk starts here.
  static constexpr Node kRoot = 1;
  // Each node but the root stands for one byte of an indexed base, so this
  // bounds the bytes of all bases.
  static constexpr std::size_t kMaxNodes = std::size_t{1} << 24;

  // Entries are numbered from firstEntry on: the older ones are in another
  // index.
  explicit BaseIndex(std::int32_t firstEntry = 0);

  // The node for the bytes of `node` followed by b; kNoNode when no indexed
  // base begins with them. Costs one hash probe, rarely more.
  Node child(Node node, std::uint8_t b) const {
    const std::uint64_t key = keyOf(node, b);
    for (std::size_t at = home(key);; at = (at + 1) & mask_) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) return kNoNode;
      if ((slot & kKeyMask) == key) return nodeAt(at);
    }
  }
  // child() and newestAt() of the child at once, for a walk.
  struct Step {
    Node node;
    std::int32_t newest;
  };
  Step step(Node node, std::uint8_t b) const {
    const std::uint64_t key = keyOf(node, b);
    for (std::size_t at = home(key);; at = (at + 1) & mask_) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) return {kNoNode, -1};
      if ((slot & kKeyMask) == key) return {nodeAt(at), entryOf(slot >> kKeyBits)};
    }
  }
  // The newest indexed entry whose base is exactly the bytes of `node`;
  // -1 when none is. For a node child() just gave, its slot is in the cache.
  std::int32_t newestAt(Node node) const {
    return entryOf(node == kRoot ? rootNewest_ : slots_[slotOf(node)] >> kKeyBits);
  }

  // Entries firstEntry to newest() are indexed; firstEntry - 1 when none is.
  std::int32_t newest() const { return firstEntry_ + static_cast<std::int32_t>(entries_.size()) - 1; }
  // Adds entry newest() + 1 with its base. Costs one step per byte of it.
  // REQUIRES: the bases of all indexed entries together stay below
  // kMaxNodes - 2 bytes, and fewer than kMaxNodes entries are indexed.
  // Example: push("漢字") after push("漢") adds the nodes of 字's two bytes.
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
  // Nodes in use, the root included.
  std::size_t nodeCount() const { return created_.size() + 1; }

 private:
  struct EntryRecord {
    Node node;                  // where its base ends
    std::int32_t older;         // the entry that node held before, -1 when none
    std::uint32_t nodesBefore;  // nodes created before it
  };

  // A node is its slot: node numbers are slot positions from kFirstSlotNode
  // on. A slot holds its node's key (parent and byte, as keyOf gives them)
  // in the low kKeyBits bits and the newest entry whose base ends there
  // above them, counted from 1 (0 for none): the walk reads both at once.
  static constexpr Node kFirstSlotNode = 2;
  static constexpr int kKeyBits = 40;
  static constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << kKeyBits) - 1;
  // Never zero, since the root's number is not: a zero slot is empty.
  static std::uint64_t keyOf(Node parent, std::uint8_t b) { return (std::uint64_t{parent} << 8) | b; }
  static Node nodeAt(std::size_t slot) { return static_cast<Node>(slot + kFirstSlotNode); }
  static std::size_t slotOf(Node node) { return node - kFirstSlotNode; }
  std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::int32_t entryOf(std::uint64_t held) const {
    return held == 0 ? -1 : firstEntry_ + static_cast<std::int32_t>(held) - 1;
  }
  std::uint64_t heldOf(std::int32_t entry) const {
    return entry < 0 ? 0 : static_cast<std::uint64_t>(entry - firstEntry_ + 1);
  }
  void setNewest(Node node, std::int32_t entry);
  Node insert(std::uint64_t slot);
  // Doubles the slots; `parent`, a node in use, gets its new number.
  void growSlots(Node& parent);

  std::int32_t firstEntry_;
  std::uint64_t rootNewest_ = 0;  // as a slot holds it
  std::vector<EntryRecord> entries_;
  // Open addressing with linear probing. Nodes are only ever removed newest
  // first, and the slots are always filled in the order the nodes were
  // created (a rehash inserts them in that order too), so clearing the
  // newest node's slot leaves exactly the slots there were before it was
  // added.
  std::vector<std::uint64_t> slots_;
  // The nodes in the order they were created.
  std::vector<Node> created_;
  std::size_t mask_ = 0;
  int shift_ = 0;
};

}  // namespace kanaro::store
