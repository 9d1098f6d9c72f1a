/*
 * Maps bases to their newest entries through a trie held in one hash table, where a child is found
 * by hashing its parent's number with its next bytes. push walks down from the root, makes the
 * nodes that are missing and logs its changes in entries_ and created_, which pop reads backwards
 * to undo them. Growing the slots renumbers nodes, so a Node kept from before a push may be stale
 * after it.
 */
#include "store/base_index.h"

namespace kanaro::store {

using base_slots::halfKeyOf;
using base_slots::keyOf;
using base_slots::kFullBit;
using base_slots::kHalfMark;
using base_slots::kHalvesBit;
using base_slots::kHeldShift;
using base_slots::kKeyMask;
using base_slots::kMarkBits;
using base_slots::kParentBits;
using base_slots::nodeAt;
using base_slots::parentKey;
using base_slots::parentOf;
using base_slots::slotOf;

namespace {

// At the default load of 50 percent, 512 nodes fit in these 1024 slots, and making the 513th
// doubles them.
constexpr int kInitialSlotBits = 10;

std::uint8_t byteAt(std::string_view bytes, std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); }

}  // namespace

BaseIndex::BaseIndex(std::int32_t firstEntry, int loadPercent)
    : firstEntry_(firstEntry), slots_(std::size_t{1} << kInitialSlotBits), loadPercent_(loadPercent) {
  setTable();
}

BaseIndex::Node BaseIndex::find(std::uint64_t key) const { return table_.step<false>(key, *this).node; }

std::int32_t BaseIndex::newestWith(std::string_view bytes) const { return base_slots::newestWith(*this, bytes); }

std::int32_t BaseIndex::newestAt(Node node) const {
  return entryOf(node == kRoot ? rootHeld_ : slots_[slotOf(node)] >> kHeldShift);
}

void BaseIndex::setNewest(Node node, std::int32_t entry) {
  if (node == kRoot) {
    rootHeld_ = heldOf(entry);
    return;
  }
  std::uint64_t& slot = slots_[slotOf(node)];
  // Key and marks stay; an entry of -1 is held as 0, and with firstEntry_ 100, entry 102 is held
  // as 3.
  slot = (slot & (kKeyMask | kMarkBits)) | (heldOf(entry) << kHeldShift);
}

bool BaseIndex::hasMark(Node node, std::uint64_t mark) const {
  return ((node == kRoot ? rootMarks_ : slots_[slotOf(node)]) & mark) != 0;
}

void BaseIndex::setMark(Node node, std::uint64_t mark, bool on) {
  std::uint64_t& slot = node == kRoot ? rootMarks_ : slots_[slotOf(node)];
  slot = on ? slot | mark : slot & ~mark;
}

// Does not look for an equal key, so the caller must know there is none; the loop needs a free
// slot to end.
BaseIndex::Node BaseIndex::insert(std::uint64_t slot) {
  std::size_t at = home(slot & kKeyMask);
  while (slots_[at] != 0) at = (at + 1) & table_.mask;
  slots_[at] = slot;
  return nodeAt(at);
}

BaseIndex::Node BaseIndex::findOrMake(Node& parent, std::uint64_t bytesKey, std::size_t nodesBefore,
                                      bool& markedParent) {
  if (const Node node = find(parentKey(parent) | bytesKey); node != kNoNode) return node;
  // Growing renumbers the nodes.
  if ((created_.size() + 1) * 100 > slots_.size() * static_cast<std::size_t>(loadPercent_)) growSlots(parent);
  // The key is built afresh, since growing may have changed the parent's number.
  const Node node = insert(parentKey(parent) | bytesKey);
  const std::uint64_t mark = (bytesKey & kHalfMark) != 0 ? kHalvesBit : kFullBit;
  if (!hasMark(parent, mark)) {
    setMark(parent, mark, true);
    // Only the first node made may have a parent older than the entry.
    if (created_.size() == nodesBefore) markedParent = true;
  }
  created_.push_back(node);
  return node;
}

void BaseIndex::push(std::string_view base) {
  const auto nodesBefore = static_cast<std::uint32_t>(created_.size());
  Node node = kRoot;
  bool markedParent = false;
  std::size_t k = 0;
  for (; k + 2 <= base.size(); k += 2) {
    node = findOrMake(node, keyOf(kNoNode, byteAt(base, k), byteAt(base, k + 1)), nodesBefore, markedParent);
  }
  // A last odd byte gets a half node: "abc" ends at the one for 'c' below the node for "ab".
  if (k < base.size()) node = findOrMake(node, halfKeyOf(kNoNode, byteAt(base, k)), nodesBefore, markedParent);
  const std::int32_t entry = newest() + 1;
  // A repeated base makes no node; its record keeps the earlier entry as older, which pop puts
  // back.
  entries_.push_back(EntryRecord{node, newestAt(node), nodesBefore, markedParent});
  setNewest(node, entry);
}

void BaseIndex::pop() {
  const EntryRecord entry = entries_.back();
  entries_.pop_back();
  setNewest(entry.node, entry.older);
  // The first node the entry made was its parent's first child of its kind.
  if (entry.markedParent) {
    // Read before the loop below zeroes this slot, which tells both the parent and the kind of
    // mark.
    const std::uint64_t first = slots_[slotOf(created_[entry.nodesBefore])];
    setMark(parentOf(first), (first & kHalfMark) != 0 ? kHalvesBit : kFullBit, false);
  }
  while (created_.size() > entry.nodesBefore) {
    slots_[slotOf(created_.back())] = 0;
    created_.pop_back();
  }
}

void BaseIndex::growSlots(Node& parent) {
  std::vector<std::uint64_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  // insert takes its shift and mask from table_, so this comes before the nodes are moved.
  setTable();
  // In the order the nodes were created: a parent before its children, so
  // that its new number is known when theirs are keyed.
  std::vector<Node> renumbered(old.size() + base_slots::kFirstSlotNode, kNoNode);
  renumbered[kRoot] = kRoot;
  for (Node& node : created_) {
    const std::uint64_t slot = old[slotOf(node)];
    // Bytes, marks and held entry move unchanged; the parent's new number changes the key and so
    // the home slot.
    const Node moved = insert((slot & ~kParentBits) | parentKey(renumbered[parentOf(slot)]));
    renumbered[node] = moved;
    node = moved;
  }
  for (EntryRecord& entry : entries_) entry.node = renumbered[entry.node];
  parent = renumbered[parent];
}

}  // namespace kanaro::store
