#include "store/dictionary_index.h"

#include <algorithm>
#include <array>

namespace kanaro::store {

DictionaryIndex::DictionaryIndex(std::span<const std::string_view> bases)
    : nodes_(1),
      newest_(static_cast<std::int32_t>(bases.size()) - 1),
      depth1_(std::size_t{1} << 8, kNoNode),
      depth2_(std::size_t{1} << 16, kNoNode) {
  layOut(bases, sortBases(bases));
  fillDirectTables();
}

// Sorted by base and, among equal bases, older first. Bases compare as
// unsigned bytes, so children come out sorted by byte. The first eight bytes
// (the head, zeros after a shorter base) are sorted a byte at a time from
// the last, each pass keeping the order of the one before, so that equal
// heads stay in entry order; bases that differ after their heads are then
// sorted by the rest among those of one head.
std::vector<DictionaryIndex::SortedBase> DictionaryIndex::sortBases(std::span<const std::string_view> bases) {
  std::vector<SortedBase> items;
  items.reserve(bases.size());
  // How many heads have each value of each byte.
  std::vector<std::array<std::uint32_t, 256>> counts(8);
  for (auto& count : counts) count.fill(0);
  for (std::size_t i = 0; i < bases.size(); ++i) {
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      const std::uint8_t b = k < bases[i].size() ? static_cast<std::uint8_t>(bases[i][k]) : 0;
      head = (head << 8) | b;
      ++counts[k][b];
    }
    items.push_back(SortedBase{head, static_cast<std::int32_t>(i)});
  }
  std::vector<SortedBase> scratch(items.size());
  for (std::size_t k = 8; k-- > 0;) {
    // A byte that is the same in every head leaves the order as it is.
    if (std::find(counts[k].begin(), counts[k].end(), items.size()) != counts[k].end()) continue;
    std::array<std::uint32_t, 256> start;
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < 256; ++b) {
      start[b] = sum;
      sum += counts[k][b];
    }
    const unsigned shift = static_cast<unsigned>(56 - 8 * k);
    for (const SortedBase& item : items) scratch[start[static_cast<std::uint8_t>(item.head >> shift)]++] = item;
    items.swap(scratch);
  }
  const auto baseOf = [&](const SortedBase& item) { return bases[static_cast<std::size_t>(item.entry)]; };
  const auto byRest = [&](const SortedBase& a, const SortedBase& b) { return baseOf(a) < baseOf(b); };
  for (std::size_t low = 0; low < items.size();) {
    std::size_t high = low + 1;
    bool differ = false;
    for (; high < items.size() && items[high].head == items[low].head; ++high)
      differ |= baseOf(items[high]) != baseOf(items[low]);
    if (differ) {
      std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(low),
                       items.begin() + static_cast<std::ptrdiff_t>(high), byRest);
    }
    low = high;
  }
  return items;
}

void DictionaryIndex::layOut(std::span<const std::string_view> bases, const std::vector<SortedBase>& items) {
  const auto baseOf = [&](std::uint32_t at) { return bases[static_cast<std::size_t>(items[at].entry)]; };
  // Each base needs a node for every byte after the part it shares with
  // the base before it in sorted order: all nodes are had at once.
  std::size_t nodes = nodes_.size();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string_view base = baseOf(static_cast<std::uint32_t>(i));
    std::size_t shared = 0;
    if (i > 0) {
      const std::string_view before = baseOf(static_cast<std::uint32_t>(i - 1));
      const std::size_t most = std::min(base.size(), before.size());
      while (shared < most && base[shared] == before[shared]) ++shared;
    }
    nodes += base.size() - shared;
  }
  nodes_.reserve(nodes);
  // Byte `depth` of a base that has it.
  const auto byteOf = [&](std::uint32_t at, std::size_t depth) {
    return depth < 8 ? static_cast<std::uint8_t>(items[at].head >> (56 - 8 * depth))
                     : static_cast<std::uint8_t>(baseOf(at)[depth]);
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

std::unique_ptr<DictionaryIndex> DictionaryIndex::fromRecords(std::vector<Record> records, std::int32_t newest) {
  if (records.empty() || records.size() > kNoNode || newest < -1) return nullptr;
  const auto count = static_cast<std::uint32_t>(records.size());
  // Each node's children lie after it and within the nodes, so that every
  // walk goes forward and ends; every node but the root is a child.
  std::uint64_t children = 0;
  bool wrong = records[kRoot].byte != 0;
  for (std::uint32_t at = 0; at < count; ++at) {
    const Record& record = records[at];
    wrong |= record.newest < -1 || record.newest > newest || record.childCount > 256;
    if (record.childCount != 0) {
      wrong |= record.firstChild <= at || record.firstChild > count || record.childCount > count - record.firstChild;
    }
    children += record.childCount;
  }
  if (wrong || children != count - 1) return nullptr;
  auto index = std::unique_ptr<DictionaryIndex>(new DictionaryIndex());
  index->nodes_ = std::move(records);
  index->newest_ = newest;
  index->fillDirectTables();
  return index;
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
