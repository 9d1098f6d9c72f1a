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

namespace kanaro::store {

class BaseIndex {
 public:
  // A node stands for an even number of bytes of a base, two more than its
  // parent; a base of odd length ends at a half node, which stands for one
  // byte more than its parent and has no children.
  using Node = std::uint32_t;
  static constexpr Node kNoNode = 0;
  // The node of the empty base; every walk starts here.
  static constexpr Node kRoot = 1;
  // Nodes there may be. A base of n bytes makes at most (n + 1) / 2 of them,
  // so bases that lie apart in a pool, each with its zero byte, need at
  // most one per two bytes of the pool.
  static constexpr std::size_t kMaxNodes = std::size_t{1} << 22;
  // Entries there may be.
  static constexpr std::size_t kMaxEntries = (std::size_t{1} << 21) - 1;

  // Entries are numbered from firstEntry on: the older ones are in another
  // index.
  explicit BaseIndex(std::int32_t firstEntry = 0);

  // A step of a walk: the child, the newest entry whose base is exactly its
  // bytes (-1 when none is), and whether it has half children and children
  // of two bytes more, so that a walk asks for those only where there are.
  struct Step {
    Node node;
    std::int32_t newest;
    bool halves;
    bool full;
  };
  // The node for the bytes of `node` followed by b1 b2; kNoNode when no
  // indexed base begins with them. Costs one hash probe, rarely more.
  Step step(Node node, std::uint8_t b1, std::uint8_t b2) const {
    const Step none{kNoNode, -1, false, false};
    const std::uint64_t key = keyOf(node, b1, b2);
    for (std::size_t at = home(key);; at = (at + 1) & mask_) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) return none;
      if ((slot & kKeyMask) == key) {
        return {nodeAt(at), entryOf(slot >> kHeldShift), (slot & kHalvesBit) != 0, (slot & kFullBit) != 0};
      }
    }
  }
  // The newest entry whose base is the bytes of `node` followed by b;
  // -1 when none is. Worth asking only where the node has half children.
  std::int32_t newestAfter(Node node, std::uint8_t b) const {
    const std::uint64_t key = halfKeyOf(node, b);
    for (std::size_t at = home(key);; at = (at + 1) & mask_) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) return -1;
      if ((slot & kKeyMask) == key) return entryOf(slot >> kHeldShift);
    }
  }
  // The root's newest entry (that of the empty base) and its children, as
  // a step gives them for any node.
  Step root() const {
    return {kRoot, entryOf(rootHeld_), (rootMarks_ & kHalvesBit) != 0, (rootMarks_ & kFullBit) != 0};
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
  // Nodes in use, the root included.
  std::size_t nodeCount() const { return created_.size() + 1; }

 private:
  struct EntryRecord {
    Node node;                  // where its base ends
    std::int32_t older;         // the entry that node held before, -1 when none
    std::uint32_t nodesBefore;  // nodes created before it
    bool markedParent;          // its first node made was the first child of its kind of its parent
  };

  // A node is its slot: node numbers are slot positions from kFirstSlotNode
  // on. A slot holds its node's key in the low kKeyBits bits: the parent,
  // the half mark and the node's one or two bytes (as keyOf and halfKeyOf
  // give them); above it whether the node has half children and full ones,
  // and above that the newest entry whose base ends there, counted from 1
  // (0 for none): a walk step reads all at once.
  static constexpr Node kFirstSlotNode = 2;
  static constexpr int kParentShift = 17;
  static constexpr int kKeyBits = kParentShift + 24;
  static constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << kKeyBits) - 1;
  static constexpr std::uint64_t kHalfMark = std::uint64_t{1} << 16;
  static constexpr std::uint64_t kHalvesBit = std::uint64_t{1} << kKeyBits;
  static constexpr std::uint64_t kFullBit = std::uint64_t{1} << (kKeyBits + 1);
  static constexpr std::uint64_t kMarkBits = kHalvesBit | kFullBit;
  static constexpr int kHeldShift = kKeyBits + 2;
  static constexpr std::uint64_t kParentBits = kKeyMask & ~((std::uint64_t{1} << kParentShift) - 1);
  static std::uint64_t parentKey(Node parent) { return std::uint64_t{parent} << kParentShift; }
  // Never zero, since no parent's number is: a zero slot is empty.
  static std::uint64_t keyOf(Node parent, std::uint8_t b1, std::uint8_t b2) {
    return parentKey(parent) | (std::uint64_t{b1} << 8) | b2;
  }
  static std::uint64_t halfKeyOf(Node parent, std::uint8_t b) { return parentKey(parent) | kHalfMark | b; }
  static Node parentOf(std::uint64_t slot) { return static_cast<Node>((slot & kKeyMask) >> kParentShift); }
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
  std::size_t mask_ = 0;
  int shift_ = 0;
};

}  // namespace kanaro::store
