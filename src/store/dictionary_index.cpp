#include "store/dictionary_index.h"

#include <algorithm>
#include <numeric>

namespace kanaro::store {

DictionaryIndex::DictionaryIndex(std::span<const std::string_view> bases)
    : nodes_(1),
      newest_(static_cast<std::int32_t>(bases.size()) - 1),
      depth1_(std::size_t{1} << 8, kNoNode),
      depth2_(std::size_t{1} << 16, kNoNode) {
  // Entry numbers by base, the older first among equal bases. Bases compare
  // as unsigned bytes, so children come out sorted by byte.
  std::vector<std::int32_t> order(bases.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return bases[static_cast<std::size_t>(a)] < bases[static_cast<std::size_t>(b)];
  });
  const auto baseOf = [&](std::uint32_t at) { return bases[static_cast<std::size_t>(order[at])]; };

  // A node still to be given its children: the sorted bases [low, high)
  // all begin with its `depth` bytes. Taken last in, first out, so that
  // every node's children are laid out right after those of the node
  // before it in the walk order, and a base longer than the stack is deep
  // costs no deeper stack.
  struct Pending {
    Node node;
    std::uint32_t low;
    std::uint32_t high;
    std::size_t depth;
  };
  std::vector<Pending> pending{{kRoot, 0, static_cast<std::uint32_t>(order.size()), 0}};
  std::vector<Pending> children;
  while (!pending.empty()) {
    const Pending at = pending.back();
    pending.pop_back();
    std::uint32_t i = at.low;
    // Bases of exactly `depth` bytes sort first; the last is the newest.
    for (; i < at.high && baseOf(i).size() == at.depth; ++i) nodes_[at.node].newest = order[i];
    children.clear();
    while (i < at.high) {
      const auto b = static_cast<std::uint8_t>(baseOf(i)[at.depth]);
      const std::uint32_t low = i;
      while (i < at.high && static_cast<std::uint8_t>(baseOf(i)[at.depth]) == b) ++i;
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
