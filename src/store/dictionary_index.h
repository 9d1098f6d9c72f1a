// An index over bases that never change once it is built: the entries a
// dictionary file gave, which stay for the whole run. A trie of their bytes
// laid out for the walk: the children of a node lie side by side, sorted by
// byte, and the nodes below a node follow it closely, so a walk along the
// text stays within a small part of the memory and the parts that common
// words use stay in the cache. Each node knows the newest entry whose base
// ends there.
#pragma once

#include <algorithm>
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
  // REQUIRES: fewer than kMostEntries bases, fewer bytes in all than
  // kMostNodes.
  // Example: DictionaryIndex({"漢字", "漢"}) has the root, 漢's two bytes
  // (newest entry 1 at the second) and 字's two (entry 0 at the last).
  explicit DictionaryIndex(std::span<const std::string_view> bases = {});

  // The node for the bytes of `node` followed by b; kNoNode when no indexed
  // base begins with them. Nodes held in a file's memory were checked when
  // they were taken, but the file may change under the run: a child range
  // beyond the nodes, or one that does not lie after its parent, then ends
  // the walk rather than leaving the nodes or going round in them (at the
  // end of a text every byte reads zero). So every child is a later node.
  Node child(Node node, std::uint8_t b) const {
    const Record& parent = nodes_[node];
    const std::uint32_t first = parent.firstChild();
    const std::uint32_t count = parent.childCount();
    if (count == 0) return kNoNode;
    if (std::uint64_t{first} + count > nodes_.size() || first <= node) [[unlikely]] { return kNoNode; }
    // The last child whose byte is at most b, found by halving without a
    // branch on the bytes: a text's next byte is no guess the processor
    // can learn, and a wrong one costs more than the compares. The range
    // halved stays within the children whatever their bytes are.
    std::uint32_t at = first;
    for (std::uint32_t n = count; n > 1;) {
      const std::uint32_t half = n / 2;
      at += nodes_[at + half].byte() <= b ? half : 0;
      n -= half;
    }
    return nodes_[at].byte() == b ? at : kNoNode;
  }
  // The same as child(), with the nodes of depth one and two looked up
  // directly by their bytes, as the start of every walk is. `depth` is that
  // of `node`, `first` the byte that led to it from the root (used at depth
  // one).
  Node childAt(Node node, std::size_t depth, std::uint8_t first, std::uint8_t b) const {
    if (depth == 0) return depth1_[b];
    // Kept one up, so that a slot never filled (zero) gives kNoNode.
    if (depth == 1) return depth2_[(std::size_t{first} << 8) | b] - 1;
    return child(node, b);
  }
  // The newest indexed entry whose base is exactly the bytes of `node`;
  // -1 when none is. Never beyond newest(), whatever held nodes say.
  std::int32_t newestAt(Node node) const { return std::min(nodes_[node].newest(), newest_); }

  // Entries 0 to newest() are indexed; -1 when none is.
  std::int32_t newest() const { return newest_; }
  // Nodes, the root included.
  std::size_t nodeCount() const { return nodes_.size(); }

  // The most nodes and entries an index can have: the store's pool and
  // table hold fewer.
  static constexpr std::size_t kMostNodes = std::size_t{1} << 23;
  static constexpr std::int32_t kMostEntries = (std::int32_t{1} << 24) - 1;

  // A node as it is laid out, in two words: what a cache of the index keeps.
  struct Record {
    // The first child in the low 23 bits, the number of children (at most
    // 256) above them.
    std::uint32_t children = 0;
    // The byte that leads here from the parent in the low 8 bits, the
    // newest entry whose base ends here above them, one up (0: none).
    std::uint32_t leads = 0;

    static constexpr int kCountShift = 23;
    std::uint32_t firstChild() const { return children & ((std::uint32_t{1} << kCountShift) - 1); }
    std::uint32_t childCount() const { return children >> kCountShift; }
    std::int32_t newest() const { return static_cast<std::int32_t>(leads >> 8) - 1; }
    std::uint8_t byte() const { return static_cast<std::uint8_t>(leads); }
    // REQUIRES: first below kMostNodes, count at most 511.
    void setChildren(std::uint32_t first, std::uint32_t count) { children = first | count << kCountShift; }
    // REQUIRES: entry from -1 to kMostEntries - 1.
    void setNewest(std::int32_t entry) { leads = (leads & 0xFFu) | static_cast<std::uint32_t>(entry + 1) << 8; }
    void setByte(std::uint8_t b) { leads = (leads & ~0xFFu) | b; }
    bool operator==(const Record&) const = default;
  };
  // The nodes, the root first.
  std::span<const Record> records() const { return nodes_; }
  // The index that `records` (as records() gave them) lay out, entries 0 to
  // `newest` indexed; null unless every walk through them stays within
  // them and ends: every child after its parent and within the nodes, as
  // many children as nodes below the root, at most 256 children a node,
  // every entry within 0 to newest, the root's byte zero.
  // A cache's records are checked so before any walk may follow them; that
  // they are the very nodes the constructor laid out, the cache's hash
  // tells.
  // The records are `count` in an area of their own, which the index keeps.
  // The checks are those of recordsWellFormed.
  static std::unique_ptr<DictionaryIndex> fromRecords(std::unique_ptr<Record[], AreaRelease> records, std::size_t count,
                                                      std::int32_t newest);

  // Whether `records` are nodes every walk stays within and that index
  // entries 0 to `newest` (see fromRecords). With `oneByOne` they are
  // checked one at a time even where the machine can check more at once:
  // the same answer, by the reference way.
  static bool recordsWellFormed(std::span<const Record> records, std::int32_t newest, bool oneByOne = false);
  // The same check of `count` records given in parts, in order, so that
  // each part can be looked at while it is in the cache.
  class RecordsCheck {
   public:
    RecordsCheck(std::size_t count, std::int32_t newest, bool oneByOne = false);
    // The records that follow those added so far.
    void add(std::span<const Record> part);
    // True once all `count` records were added and found well formed.
    bool wellFormed() const;
    // Whether this is a check of `count` records indexing up to `newest`.
    bool covers(std::size_t count, std::int32_t newest) const {
      return count == count_ && static_cast<std::uint32_t>(newest) + 1U == entryLimit_;
    }

   private:
    std::size_t count_;
    std::uint32_t entryLimit_;
    bool oneByOne_;
    bool wrong_;
    std::size_t checked_ = 0;
    std::uint64_t children_ = 0;
  };

  // The same index of nodes that lie in memory `holder` keeps (a mapped
  // file), which the index keeps in turn; they are used where they lie.
  // Null unless `check` found exactly these records well formed.
  // REQUIRES: the records are aligned as Records are.
  static std::unique_ptr<DictionaryIndex> fromHeldRecords(std::span<const Record> records, std::int32_t newest,
                                                          std::shared_ptr<const void> holder,
                                                          const RecordsCheck& check);

  DictionaryIndex(const DictionaryIndex&) = delete;
  DictionaryIndex& operator=(const DictionaryIndex&) = delete;

 private:
  // An index of checked nodes that lie where read_ or holder_ keeps them.
  DictionaryIndex(std::span<const Record> nodes, std::int32_t newest);

  // The steps of the constructor: the trie laid out from the bases, and
  // the direct tables of its first two levels.
  void layOut(std::span<const std::string_view> bases);
  void fillDirectTables();

  // The nodes, laid out here, read from a cache into an area, or held
  // where a cache lies in memory.
  std::vector<Record> built_;
  std::unique_ptr<Record[], AreaRelease> read_;
  std::shared_ptr<const void> holder_;
  std::span<const Record> nodes_;
  std::int32_t newest_ = -1;
  // The nodes of depth one by their byte, kNoNode where there is none; of
  // depth two by both bytes, one up, 0 where there is none. The second is
  // zeroed memory of the system's, whose pages are only brought in where
  // its rows are used.
  std::vector<Node> depth1_;
  std::unique_ptr<Node[], AreaRelease> depth2_;
};

}  // namespace kanaro::store
