// The slots of a trie of bases taken two bytes at a time, kept by open
// addressing with linear probing: a node is its slot, and the slot holds
// the node's key (its parent and its one or two bytes), whether it has half
// children and children of two bytes more, and the newest entry whose base
// ends there. BaseIndex keeps such slots for the bases that come and go,
// DictionaryIndex for those that stay; a walk reads them alike.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kanaro::store::base_slots {

// A node stands for an even number of bytes of a base, two more than its
// parent; a base of odd length ends at a half node, which stands for one
// byte more than its parent and has no children.
using Node = std::uint32_t;
inline constexpr Node kNoNode = 0;
// The node of the empty base; every walk starts here. It has no slot.
inline constexpr Node kRoot = 1;
// Node numbers are slot positions from here on.
inline constexpr Node kFirstSlotNode = 2;

// A slot holds its node's key in the low kKeyBits bits: the parent, the
// half mark and the node's one or two bytes (as keyOf and halfKeyOf give
// them); above it whether the node has half children and full ones, and
// above that the newest entry whose base ends there, counted from 1 (0 for
// none): a walk step reads all at once. A zero slot is empty.
inline constexpr int kParentShift = 17;
inline constexpr int kKeyBits = kParentShift + 24;
inline constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << kKeyBits) - 1;
inline constexpr std::uint64_t kHalfMark = std::uint64_t{1} << 16;
inline constexpr std::uint64_t kHalvesBit = std::uint64_t{1} << kKeyBits;
inline constexpr std::uint64_t kFullBit = std::uint64_t{1} << (kKeyBits + 1);
inline constexpr std::uint64_t kMarkBits = kHalvesBit | kFullBit;
inline constexpr int kHeldShift = kKeyBits + 2;
inline constexpr std::uint64_t kParentBits = kKeyMask & ~((std::uint64_t{1} << kParentShift) - 1);
// The most slots there may be: every node's number fits a parent's field.
inline constexpr std::size_t kMostSlots = std::size_t{1} << 23;
// The most entries a slot can name.
inline constexpr std::size_t kMostHeld = (std::size_t{1} << (64 - kHeldShift)) - 1;

inline std::uint64_t parentKey(Node parent) { return std::uint64_t{parent} << kParentShift; }
// Never zero, since no parent's number is.
inline std::uint64_t keyOf(Node parent, std::uint8_t b1, std::uint8_t b2) {
  return parentKey(parent) | (std::uint64_t{b1} << 8) | b2;
}
inline std::uint64_t halfKeyOf(Node parent, std::uint8_t b) { return parentKey(parent) | kHalfMark | b; }
inline Node parentOf(std::uint64_t slot) { return static_cast<Node>((slot & kKeyMask) >> kParentShift); }
inline Node nodeAt(std::size_t slot) { return static_cast<Node>(slot + kFirstSlotNode); }
inline std::size_t slotOf(Node node) { return node - kFirstSlotNode; }
// The first slot a key is looked for in, among 2^(64 - shift).
inline std::size_t home(std::uint64_t key, int shift) {
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}

// A step of a walk: the child, the newest entry whose base is exactly its
// bytes (-1 when none is), and whether it has half children and children
// of two bytes more, so that a walk asks for those only where there are.
struct Step {
  Node node;
  std::int32_t newest;
  bool halves;
  bool full;
};

// Slots to look up in: `mask` + 1 of them, a power of two, `shift` as home
// takes it. A key lies at most `probes` slots from its home.
struct Table {
  const std::uint64_t* slots = nullptr;
  std::size_t mask = 0;
  int shift = 64;
  std::size_t probes = 0;

  // The table of `count` slots, a power of two, from `slots` on.
  static Table over(const std::uint64_t* slots, std::size_t count, std::size_t probes) {
    return {slots, count - 1, 64 - std::countr_zero(count), probes};
  }

  // The slot whose key is `key`, its node as `node`; 0, with `node` as it
  // was, when an empty slot comes first, or with kBounded the last probe.
  // Slots that may all be in use (read from a cache, which may have been
  // forged to match its hash) need the bound; slots kept with one empty at
  // least, not.
  template <bool kBounded>
  std::uint64_t find(std::uint64_t key, Node& node) const {
    std::size_t at = home(key, shift);
    for (std::size_t n = probes;; at = (at + 1) & mask) {
      if constexpr (kBounded) {
        if (n-- == 0) break;
      }
      const std::uint64_t slot = slots[at];
      if (slot == 0) break;
      if ((slot & kKeyMask) == key) {
        node = nodeAt(at);
        return slot;
      }
    }
    return 0;
  }

  // The step to the node whose key is `key`, its entry as `index` (whose
  // slots these are) makes it of what the slot holds; a step to kNoNode
  // when find finds no slot.
  template <bool kBounded, class Index>
  Step step(std::uint64_t key, const Index& index) const {
    Node node = kNoNode;
    const std::uint64_t slot = find<kBounded>(key, node);
    if (slot == 0) return {kNoNode, -1, false, false};
    return {node, index.entryOf(slot >> kHeldShift), (slot & kHalvesBit) != 0, (slot & kFullBit) != 0};
  }
};

// The step of `index` (a BaseIndex or a DictionaryIndex) that reaches the
// first bytes of `bytes`, all of them when they are even in number, all but
// the last otherwise; a step to kNoNode when no base begins with them.
template <class Index>
Step stepTo(const Index& index, std::string_view bytes) {
  Step at = index.root();
  for (std::size_t k = 0; k + 2 <= bytes.size() && at.node != kNoNode; k += 2) {
    at = index.step(at.node, static_cast<std::uint8_t>(bytes[k]), static_cast<std::uint8_t>(bytes[k + 1]));
  }
  return at;
}

// The newest entry of `index` whose base is exactly `bytes`; -1 when none is.
template <class Index>
std::int32_t newestWith(const Index& index, std::string_view bytes) {
  const Step at = stepTo(index, bytes);
  if (at.node == kNoNode) return -1;
  return bytes.size() % 2 == 0 ? at.newest : index.newestAfter(at.node, static_cast<std::uint8_t>(bytes.back()));
}

}  // namespace kanaro::store::base_slots
