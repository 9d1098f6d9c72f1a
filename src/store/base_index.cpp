#include "store/base_index.h"

namespace kanaro::store {
namespace {

constexpr int kInitialSlotBits = 10;

}  // namespace

BaseIndex::BaseIndex(std::int32_t firstEntry)
    : firstEntry_(firstEntry),
      slots_(std::size_t{1} << kInitialSlotBits),
      mask_(slots_.size() - 1),
      shift_(64 - kInitialSlotBits) {}

void BaseIndex::setNewest(Node node, std::int32_t entry) {
  if (node == kRoot) {
    rootNewest_ = heldOf(entry);
    return;
  }
  std::uint64_t& slot = slots_[slotOf(node)];
  slot = (slot & kKeyMask) | (heldOf(entry) << kKeyBits);
}

BaseIndex::Node BaseIndex::insert(std::uint64_t slot) {
  std::size_t at = home(slot & kKeyMask);
  while (slots_[at] != 0) at = (at + 1) & mask_;
  slots_[at] = slot;
  return nodeAt(at);
}

void BaseIndex::push(std::string_view base) {
  const auto nodesBefore = static_cast<std::uint32_t>(created_.size());
  Node node = kRoot;
  for (char c : base) {
    const auto b = static_cast<std::uint8_t>(c);
    Node next = child(node, b);
    if (next == kNoNode) {
      // At most half the slots in use, so that a probe for a byte no base
      // has (how every walk ends) stops soon. Growing renumbers the nodes.
      if ((created_.size() + 1) * 2 > slots_.size()) growSlots(node);
      next = insert(keyOf(node, b));
      created_.push_back(next);
    }
    node = next;
  }
  const std::int32_t entry = newest() + 1;
  entries_.push_back(EntryRecord{node, newestAt(node), nodesBefore});
  setNewest(node, entry);
}

void BaseIndex::pop() {
  const EntryRecord entry = entries_.back();
  entries_.pop_back();
  setNewest(entry.node, entry.older);
  while (created_.size() > entry.nodesBefore) {
    slots_[slotOf(created_.back())] = 0;
    created_.pop_back();
  }
}

void BaseIndex::growSlots(Node& parent) {
  std::vector<std::uint64_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  --shift_;
  // In the order the nodes were created: a parent before its children, so
  // that its new number is known when theirs are keyed.
  std::vector<Node> renumbered(old.size() + kFirstSlotNode, kNoNode);
  renumbered[kRoot] = kRoot;
  for (Node& node : created_) {
    const std::uint64_t slot = old[slotOf(node)];
    const auto parent = static_cast<Node>((slot & kKeyMask) >> 8);
    const auto b = static_cast<std::uint8_t>(slot);
    const Node moved = insert((slot & ~kKeyMask) | keyOf(renumbered[parent], b));
    renumbered[node] = moved;
    node = moved;
  }
  for (EntryRecord& entry : entries_) entry.node = renumbered[entry.node];
  parent = renumbered[parent];
}

}  // namespace kanaro::store
