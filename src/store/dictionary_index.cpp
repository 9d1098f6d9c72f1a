#include "store/dictionary_index.h"

#include <algorithm>

namespace kanaro::store {

DictionaryIndex::DictionaryIndex(std::span<const std::string_view> bases)
    : nodes_(1),
      newest_(static_cast<std::int32_t>(bases.size()) - 1),
      depth1_(std::size_t{1} << 8, kNoNode),
      depth2_(std::size_t{1} << 16, kNoNode) {
  layOut(sortBases(bases));
  fillDirectTables();
}

// Sorted by base and, among equal bases, older first. Bases compare as
// unsigned bytes, so children come out sorted by byte.
std::vector<DictionaryIndex::SortedBase> DictionaryIndex::sortBases(std::span<const std::string_view> bases) {
  std::vector<SortedBase> items;
  items.reserve(bases.size());
  for (std::size_t i = 0; i < bases.size(); ++i) {
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      head = (head << 8) | (k < bases[i].size() ? static_cast<std::uint8_t>(bases[i][k]) : 0);
    }
    items.push_back(SortedBase{head, bases[i], static_cast<std::int32_t>(i)});
  }
  std::sort(items.begin(), items.end(), [](const SortedBase& a, const SortedBase& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.base != b.base) return a.base < b.base;
    return a.entry < b.entry;
  });
  return items;
}

void DictionaryIndex::layOut(const std::vector<SortedBase>& items) {
  const auto baseOf = [&](std::uint32_t at) { return items[at].base; };
  // Byte `depth` of a base that has it.
  const auto byteOf = [&](std::uint32_t at, std::size_t depth) {
    return depth < 8 ? static_cast<std::uint8_t>(items[at].head >> (56 - 8 * depth))
                     : static_cast<std::uint8_t>(items[at].base[depth]);
  };

  // A node still to be given its children: the sorted bases [low, high)
  // all begin with its `depth` bytes. Taken last in, first out, so that a
  // node's whole subtree is laid out before its next sibling's; the list
  // holds pending siblings only, so a very long base needs no deep stack.
  struct Pending {
    Node node;
    std::uint32_t low;
    std::uint32_t high;
    std::size_t depth;
  };
  std::vector<Pending> pending{{kRoot, 0, static_cast<std::uint32_t>(items.size()), 0}};
  std::vector<Pending> children;
  while (!pending.empty()) {
    const Pending at = pending.back();
    pending.pop_back();
    // One base: the rest of it is a chain of nodes of one child each.
    if (at.high - at.low == 1) {
      const std::size_t size = baseOf(at.low).size();
      Node node = at.node;
      for (std::size_t depth = at.depth; depth < size; ++depth) {
        const auto next = static_cast<Node>(nodes_.size());
        Record record;
        record.byte = byteOf(at.low, depth);
        nodes_.push_back(record);
        nodes_[node].firstChild = next;
        nodes_[node].childCount = 1;
        node = next;
      }
      nodes_[node].newest = items[at.low].entry;
      continue;
    }
    std::uint32_t i = at.low;
    // Bases of exactly `depth` bytes sort first; the last is the newest.
    for (; i < at.high && baseOf(i).size() == at.depth; ++i) nodes_[at.node].newest = items[i].entry;
    children.clear();
    while (i < at.high) {
      const std::uint8_t b = byteOf(i, at.depth);
      const std::uint32_t low = i;
      while (i < at.high && byteOf(i, at.depth) == b) ++i;
      const auto node = static_cast<Node>(nodes_.size());
      Record record;
      record.byte = b;
      nodes_.push_back(record);
      children.push_back(Pending{node, low, i, at.depth + 1});
    }
    if (children.empty()) continue;
    nodes_[at.node].firstChild = children.front().node;
    nodes_[at.node].childCount = static_cast<std::uint16_t>(children.size());
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

void DictionaryIndex::fillDirectTables() {
  const Record& root = nodes_[kRoot];
  for (Node one = root.firstChild; one < root.firstChild + root.childCount; ++one) {
    const std::uint8_t first = nodes_[one].byte;
    depth1_[first] = one;
    const Record& record = nodes_[one];
    for (Node two = record.firstChild; two < record.firstChild + record.childCount; ++two) {
      depth2_[(std::size_t{first} << 8) | nodes_[two].byte] = two;
    }
  }
}

}  // namespace kanaro::store
