#include "store/dictionary_index.h"

#include <algorithm>
#include <array>

namespace kanaro::store {

DictionaryIndex::DictionaryIndex(std::span<const std::string_view> bases)
    : built_(1),
      newest_(static_cast<std::int32_t>(bases.size()) - 1),
      depth1_(std::size_t{1} << 8, kNoNode),
      depth2_(std::size_t{1} << 16, kNoNode) {
  layOut(bases);
  nodes_ = built_;
  fillDirectTables();
}

// The trie is laid out from the top down: the entries that share a node's
// bytes are split by their next byte, those whose base ends there first,
// the rest by rising byte, each part keeping the entries' order, so that
// the last of those that end at a node is its newest. A node's children
// are made side by side when it is split; a node's whole subtree is laid
// out before its next sibling's, so that the nodes below a node follow it
// closely.
void DictionaryIndex::layOut(std::span<const std::string_view> bases) {
  const auto count = static_cast<std::uint32_t>(bases.size());
  // Each base has a node for every byte after the part it shares with
  // another; their sum is not known before, but at most all their bytes.
  std::size_t bytes = 0;
  for (const std::string_view base : bases) bytes += base.size();
  built_.reserve(std::min<std::size_t>(bytes + 1, std::size_t{1} << 20));

  std::vector<std::uint32_t> entries(count);
  for (std::uint32_t i = 0; i < count; ++i) entries[i] = i;
  std::vector<std::uint32_t> scratch(count);
  // What a base has at `depth`: 0 where it ends, else its byte plus one;
  // kept beside each entry while its node is split.
  const auto keyOf = [&](std::uint32_t entry, std::size_t depth) -> std::uint16_t {
    const std::string_view base = bases[entry];
    return static_cast<std::uint16_t>(depth < base.size() ? static_cast<std::uint8_t>(base[depth]) + 1u : 0u);
  };
  std::vector<std::uint16_t> keys(count);
  std::vector<std::uint16_t> scratchKeys(count);

  // A node still to be split: entries[low, high) all begin with its
  // `depth` bytes. Taken last in, first out; the list holds pending
  // siblings only, so a very long base needs no deep stack.
  struct Pending {
    Node node;
    std::uint32_t low;
    std::uint32_t high;
    std::size_t depth;
  };
  std::vector<Pending> pending;
  if (count > 0) pending.push_back({kRoot, 0, count, 0});
  std::vector<Pending> children;
  std::array<std::uint32_t, 258> starts;
  while (!pending.empty()) {
    const Pending at = pending.back();
    pending.pop_back();
    // One base: the rest of it is a chain of nodes of one child each.
    if (at.high - at.low == 1) {
      const std::string_view base = bases[entries[at.low]];
      Node node = at.node;
      for (std::size_t depth = at.depth; depth < base.size(); ++depth) {
        const auto next = static_cast<Node>(built_.size());
        Record record;
        record.byte = static_cast<std::uint8_t>(base[depth]);
        built_.push_back(record);
        built_[node].firstChild = next;
        built_[node].childCount = 1;
        node = next;
      }
      built_[node].newest = static_cast<std::int32_t>(entries[at.low]);
      continue;
    }
    // Split by the key, keeping the order: a few entries by insertion, many
    // by counting. Each entry's key is read from its base once.
    std::uint32_t* part = entries.data() + at.low;
    std::uint16_t* partKeys = keys.data() + at.low;
    const std::uint32_t size = at.high - at.low;
    for (std::uint32_t k = 0; k < size; ++k) partKeys[k] = keyOf(part[k], at.depth);
    if (size <= 32) {
      for (std::uint32_t k = 1; k < size; ++k) {
        const std::uint32_t entry = part[k];
        const std::uint16_t key = partKeys[k];
        std::uint32_t j = k;
        for (; j > 0 && partKeys[j - 1] > key; --j) {
          part[j] = part[j - 1];
          partKeys[j] = partKeys[j - 1];
        }
        part[j] = entry;
        partKeys[j] = key;
      }
    } else {
      starts.fill(0);
      for (std::uint32_t k = 0; k < size; ++k) ++starts[partKeys[k] + 1u];
      for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
      for (std::uint32_t k = 0; k < size; ++k) {
        const std::uint32_t to = starts[partKeys[k]]++;
        scratch[to] = part[k];
        scratchKeys[to] = partKeys[k];
      }
      std::copy(scratch.begin(), scratch.begin() + size, part);
      std::copy(scratchKeys.begin(), scratchKeys.begin() + size, partKeys);
    }
    std::uint32_t i = at.low;
    // Bases of exactly `depth` bytes come first; the last is the newest.
    for (; i < at.high && keys[i] == 0; ++i) built_[at.node].newest = static_cast<std::int32_t>(entries[i]);
    children.clear();
    while (i < at.high) {
      const std::uint16_t key = keys[i];
      const std::uint32_t low = i;
      while (i < at.high && keys[i] == key) ++i;
      const auto node = static_cast<Node>(built_.size());
      Record record;
      record.byte = static_cast<std::uint8_t>(key - 1);
      built_.push_back(record);
      children.push_back(Pending{node, low, i, at.depth + 1});
    }
    if (children.empty()) continue;
    built_[at.node].firstChild = children.front().node;
    built_[at.node].childCount = static_cast<std::uint16_t>(children.size());
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

std::unique_ptr<DictionaryIndex> DictionaryIndex::fromRecords(std::unique_ptr<Record[], AreaRelease> records,
                                                              std::size_t size, std::int32_t newest) {
  if (size == 0 || size > kNoNode || newest < -1) return nullptr;
  const auto count = static_cast<std::uint32_t>(size);
  // Each node's children lie after it and within the nodes, so that every
  // walk goes forward and ends; every node but the root is a child.
  std::uint64_t children = 0;
  bool wrong = records[kRoot].byte != 0;
  // Tested without branches: the nodes are many and nearly always right.
  // Entry numbers are compared one up, -1 (none) as 0, in unsigned values
  // that cannot overflow.
  const std::uint32_t entryLimit = static_cast<std::uint32_t>(newest) + 1U;
  for (std::uint32_t at = 0; at < count; ++at) {
    const Record& record = records[at];
    const bool hasChildren = record.childCount != 0;
    const bool badEntry = static_cast<std::uint32_t>(record.newest) + 1U > entryLimit;
    const bool badChildren = (record.firstChild <= at) | (std::uint64_t{record.firstChild} + record.childCount > count);
    wrong |= badEntry | (record.childCount > 256) | (hasChildren & badChildren) | (record.spare != 0);
    children += record.childCount;
  }
  if (wrong || children != count - 1) return nullptr;
  auto index = std::unique_ptr<DictionaryIndex>(new DictionaryIndex());
  index->built_.clear();
  index->built_.shrink_to_fit();
  index->read_ = std::move(records);
  index->nodes_ = std::span<const Record>(index->read_.get(), size);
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
