// An index over bases that never change once it is built: the entries a
// dictionary file gave, which stay for the whole run. A trie of their bytes
// laid out for the walk: the children of a node lie side by side, sorted by
// byte, and the nodes below a node follow it closely, so a walk along the
// text stays within a small part of the memory and the parts that common
// words use stay in the cache. Each node knows the newest entry whose base
// ends there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "store/areas.h"

namespace kanaro::store {

class DictionaryIndex {
 public:
  using Node = std::uint32_t;
  static constexpr Node kNoNode = 0xFFFFFFFF;
  // The node of the empty base; every walk starts here.
  static constexpr Node kRoot = 0;

  // Indexes bases[i] as entry i. An index of no bases has the root alone.
  // Example: DictionaryIndex({"漢字", "漢"}) has the root, 漢's two bytes
  // (newest entry 1 at the second) and 字's two (entry 0 at the last).
  explicit DictionaryIndex(std::span<const std::string_view> bases = {});

  // The node for the bytes of `node` followed by b; kNoNode when no indexed
  // base begins with them.
  Node child(Node node, std::uint8_t b) const {
    const Record& parent = nodes_[node];
    const std::uint32_t end = parent.firstChild + parent.childCount;
    if (parent.childCount <= kScanLimit) {
      for (std::uint32_t at = parent.firstChild; at < end; ++at) {
        if (nodes_[at].byte == b) return at;
      }
      return kNoNode;
    }
    std::uint32_t low = parent.firstChild;
    std::uint32_t high = end;
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      if (nodes_[middle].byte < b) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low < end && nodes_[low].byte == b ? low : kNoNode;
  }
  // The same as child(), with the nodes of depth one and two looked up
  // directly by their bytes, as the start of every walk is. `depth` is that
  // of `node`, `first` the byte that led to it from the root (used at depth
  // one).
  Node childAt(Node node, std::size_t depth, std::uint8_t first, std::uint8_t b) const {
    if (depth == 0) return depth1_[b];
    if (depth == 1) return depth2_[(std::size_t{first} << 8) | b];
    return child(node, b);
  }
  // The newest indexed entry whose base is exactly the bytes of `node`;
  // -1 when none is.
  std::int32_t newestAt(Node node) const { return nodes_[node].newest; }

  // Entries 0 to newest() are indexed; -1 when none is.
  std::int32_t newest() const { return newest_; }
  // Nodes, the root included.
  std::size_t nodeCount() const { return nodes_.size(); }

  // A node as it is laid out: what a cache of the index keeps.
  struct Record {
    std::uint32_t firstChild = 0;
    std::int32_t newest = -1;
    std::uint16_t childCount = 0;  // at most 256
    std::uint8_t byte = 0;         // the byte that leads here from the parent
    std::uint8_t spare = 0;        // zero: the record's last byte, which a cache keeps, is set
    bool operator==(const Record&) const = default;
  };
  // The nodes, the root first.
  std::span<const Record> records() const { return nodes_; }
  // The index that `records` (as records() gave them) lay out, entries 0 to
  // `newest` indexed; null unless every walk through them stays within
  // them and ends: every child after its parent and within the nodes, as
  // many children as nodes below the root, at most 256 children a node,
  // every entry within 0 to newest, the root's byte and every spare zero.
  // A cache's records are checked so before any walk may follow them; that
  // they are the very nodes the constructor laid out, the cache's hash
  // tells.
  // The records are `count` in an area of their own, which the index keeps.
  static std::unique_ptr<DictionaryIndex> fromRecords(std::unique_ptr<Record[], AreaRelease> records, std::size_t count,
                                                      std::int32_t newest);

  DictionaryIndex(const DictionaryIndex&) = delete;
  DictionaryIndex& operator=(const DictionaryIndex&) = delete;

 private:
  // Up to this many children are searched one by one, more by halves.
  static constexpr std::uint32_t kScanLimit = 8;

  // The steps of the constructor: the trie laid out from the bases, and
  // the direct tables of its first two levels.
  void layOut(std::span<const std::string_view> bases);
  void fillDirectTables();

  // The nodes, laid out here or read from a cache into an area.
  std::vector<Record> built_;
  std::unique_ptr<Record[], AreaRelease> read_;
  std::span<const Record> nodes_;
  std::int32_t newest_ = -1;
  // The nodes of depth one by their byte, of depth two by both bytes;
  // kNoNode where there is none.
  std::vector<Node> depth1_;
  std::vector<Node> depth2_;
};

}  // namespace kanaro::store
