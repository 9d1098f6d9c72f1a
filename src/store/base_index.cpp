#include "store/base_index.h"

namespace kanaro::store {
namespace {

constexpr int kInitialSlotBits = 10;

}  // namespace

BaseIndex::BaseIndex(std::int32_t firstEntry)
    : nodes_{NodeRecord{0, -1}, NodeRecord{0, -1}},
      firstEntry_(firstEntry),
      slots_(std::size_t{1} << kInitialSlotBits),
      mask_(slots_.size() - 1),
      shift_(64 - kInitialSlotBits) {}

void BaseIndex::push(std::string_view base) {
  const auto nodesBefore = static_cast<std::uint32_t>(nodes_.size());
  Node node = kRoot;
  for (char c : base) {
    const auto b = static_cast<std::uint8_t>(c);
    Node next = child(node, b);
    if (next == kNoNode) {
      next = static_cast<Node>(nodes_.size());
      nodes_.push_back(NodeRecord{keyOf(node, b), -1});
      // At most half the slots in use, so that a probe for a byte no base
      // has (how every walk ends) stops soon.
      if (nodes_.size() * 2 > slots_.size()) {
        growSlots();
      } else {
        insertSlot(next);
      }
    }
    node = next;
  }
  entries_.push_back(EntryRecord{node, nodes_[node].newest, nodesBefore});
  nodes_[node].newest = newest();
}

void BaseIndex::pop() {
  const EntryRecord entry = entries_.back();
  entries_.pop_back();
  nodes_[entry.node].newest = entry.older;
  while (nodes_.size() > entry.nodesBefore) {
    const Node node = static_cast<Node>(nodes_.size() - 1);
    std::size_t at = home(nodes_[node].key);
    while (static_cast<Node>(slots_[at]) != node) at = (at + 1) & mask_;
    slots_[at] = 0;
    nodes_.pop_back();
  }
}

void BaseIndex::insertSlot(Node node) {
  const std::uint32_t key = nodes_[node].key;
  std::size_t at = home(key);
  while (slots_[at] != 0) at = (at + 1) & mask_;
  slots_[at] = (std::uint64_t{key} << 32) | node;
}

void BaseIndex::growSlots() {
  slots_.assign(slots_.size() * 2, 0);
  mask_ = slots_.size() - 1;
  --shift_;
  // In node order, the order in which they were first inserted.
  for (Node node = kRoot + 1; node < nodes_.size(); ++node) insertSlot(node);
}

}  // namespace kanaro::store
