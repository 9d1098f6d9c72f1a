// The learned pairs of base and reading: a table used as a stack, and the
// pool that holds their text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "store/base_heads.h"
#include "store/base_index.h"
#include "store/dictionary_index.h"
#include "store/string_pool.h"

namespace kanaro::store {

// Both strings are zero-terminated in the pool. The lengths of a kept
// entry's strings are kept with it once asked for, plus one (0: not yet
// known), so that an entry that automatic annotation writes again and again
// is found without a search for its zero byte each time.
struct RubyEntry {
  PoolOffset base = 0;
  PoolOffset reading = 0;
  std::uint32_t baseKnown = 0;
  std::uint32_t readingKnown = 0;
};

// An entry is learned by: beginEntry, captureByte for each byte of the base,
// endBase, captureByte for each byte of the reading, endReading, optionally
// extendReading, then either keepEntry (the pair is learned) or
// dropLastEntry (it is given up with all its bytes).
//
// An entry that begins while the table is full is built in a scratch slot
// and replaces the last slot only when it is kept, so an entry that is not
// learned never destroys one that was. An entry that begins at or beyond the
// pool's limit, or loses a byte at the end of the storage, serves the ruby
// being read but is never kept.
class RubyStore {
 public:
  static constexpr std::int32_t kLastSlot = 100000;

  // The pool and the entries from `areas`, else from calloc.
  explicit RubyStore(AreaSource* areas = nullptr);

  // Index of the newest entry; -1 when the table is empty.
  std::int32_t newest() const { return newest_; }
  // Lowest index that automatic annotation searches.
  std::int32_t searchFloor() const { return searchFloor_; }
  // Set once a dictionary file has been read: the index of its last entry,
  // -1 when it gave none.
  std::optional<std::int32_t> dictionaryLast() const { return dictionaryLast_; }

  // Entries 0 to newest().
  const RubyEntry& entry(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }
  // base and reading give text of the pool, from whose start this many
  // bytes may be read, past the text's end.
  static constexpr std::size_t kReadableText = StringPool::kReadPast;
  // The text of an entry; for the one being built, what it holds so far.
  std::string_view base(std::int32_t index) const {
    RubyEntry& e = entries_[static_cast<std::size_t>(index)];
    return textOf(index, e.base, e.baseKnown);
  }
  std::string_view reading(std::int32_t index) const {
    RubyEntry& e = entries_[static_cast<std::size_t>(index)];
    return textOf(index, e.reading, e.readingKnown);
  }

  // The entry being built (between beginEntry and keepEntry/dropLastEntry).
  bool building() const { return building_ != Building::none; }
  std::string_view currentBase() const { return pool_.stringAt(current().base); }
  std::string_view currentReading() const { return pool_.stringAt(current().reading); }

  void beginEntry();
  void captureByte(std::uint8_t b) { pool_.captureByte(b); }
  void captureBytes(const std::uint8_t* data, std::size_t length) { pool_.captureBytes(data, length); }
  // Ends the base with a zero byte and starts the reading after it.
  void endBase();
  // Ends the reading with a zero byte.
  void endReading() { pool_.captureByte(0); }
  // Points the reading of the entry being built into its stored bytes (a
  // dictionary line is stored whole, then split).
  void setCurrentReading(PoolOffset reading) { current().reading = reading; }
  // Replaces the zero byte that endReading stored by `bytes` and a new zero.
  void extendReading(std::string_view bytes);
  // Gives up the entry being built and every byte stored for it.
  void dropLastEntry();
  // The entry being built is learned. An entry that overflowed the pool is
  // given up instead.
  void keepEntry();

  // Learns a dictionary line in one step, as beginEntry, captureByte of
  // each of its `length` bytes and a zero, the base ended by a zero at
  // `baseEnd`, setCurrentReading to `readingStart` and keepEntry would.
  // REQUIRES: no entry is being built, the table has a free slot, and the
  // pool's position is below its limit with room for the line and its zero.
  void keepDictionaryLine(const std::uint8_t* line, std::size_t length, std::size_t baseEnd, std::size_t readingStart) {
    const std::size_t start = pool_.position();
    pool_.captureBytes(line, length);
    pool_.captureByte(0);
    pool_.storeAt(start + baseEnd, 0);
    entries_[static_cast<std::size_t>(++newest_)] =
        RubyEntry{static_cast<PoolOffset>(start), static_cast<PoolOffset>(start + readingStart)};
    if (index_) index_->push(base(newest_));
  }

  // The separator reset. After a dictionary: every entry learned since is
  // given up, with its text. Without one: the learned entries stay but
  // automatic annotation no longer sees them.
  void forgetLearned();

  // Marks the end of a dictionary load: its last entry and where the pool
  // stood then.
  void endDictionary();
  // True when the dictionary's every line fit the table and the pool: the
  // entries it gave and the pool's bytes up to dictionaryPool()'s end are
  // then all the load left, which restoreDictionary can make again.
  bool dictionaryWhole() const { return dictionaryWhole_; }
  // The pool's bytes up to where the dictionary's text ended.
  std::string_view dictionaryPool() const { return pool_.knownAt(0, std::min(dictionaryEnd_, StringPool::kStorage)); }

  // Makes again what loading a whole dictionary left (as a cache of it
  // keeps it): the pool's bytes `pool`, its entries from `entries` (each
  // 8 bytes: the offsets of base and reading, 32-bit little-endian
  // numbers), and the index and heads of their bases, which the indexes
  // then take. False, with nothing learned and the pool as it was, unless
  // nothing was stored yet, the entries are at most kLastSlot and every
  // offset lies within `pool`. REQUIRES: pool is shorter than
  // StringPool::kLimit; the entries are those of the pool's text, `index`
  // indexes exactly them, `heads` holds their heads.
  bool restoreDictionary(std::string_view pool, std::span<const std::uint8_t> entries,
                         std::unique_ptr<DictionaryIndex> index, std::unique_ptr<BaseHeads> heads);
  // The size of an entry as restoreDictionary takes it.
  static constexpr std::size_t kEntryRecordSize = 8;

  // True when the list file must report that not every pair fits: the table
  // or the pool is full, or an entry began while the table was full, or a
  // byte was dropped at the end of the pool's storage.
  bool overflowed() const;

  StringPool& pool() { return pool_; }
  const StringPool& pool() const { return pool_; }

  // The index over the bases of entries 0 to newest(), the entry being
  // built left out, in two parts. The dictionary's entries below the last
  // slot, which stay for the whole run (a reset goes back to the
  // dictionary's last entry, or to the one below the last slot when a text's
  // entry took that), are in dictionaryIndex(), built once and laid out for
  // speed; every later entry is in baseIndex(), whose entries are numbered
  // on from there. Both are built at the first call of either, from the
  // entries there are then, and baseIndex() is kept in step with every
  // change of the table after that, so that a run that never searches never
  // pays for them.
  const DictionaryIndex& dictionaryIndex() const {
    if (!index_) buildIndex();
    return *dictionaryIndex_;
  }
  const BaseIndex& baseIndex() const {
    if (!index_) buildIndex();
    return *index_;
  }
  // What the bases of both parts begin with, kept in step with them.
  const BaseHeads& baseHeads() const {
    if (!index_) buildIndex();
    return *heads_;
  }

  // The index of the dictionary's entries that stay, as dictionaryIndex()
  // would build it, made ahead (read from a cache of it). Taken at the
  // first call of any of the indexes when it indexes exactly the entries that
  // would be indexed then; else the index is built as usual.
  void offerDictionaryIndex(std::unique_ptr<DictionaryIndex> index) { offered_ = std::move(index); }
  // The newest entry the dictionary's index holds once built: the
  // dictionary's last entry, or the one below the last slot; -1 without a
  // dictionary.
  std::int32_t dictionaryIndexNewest() const;
  // The dictionary's index when one was built or taken, else null.
  const DictionaryIndex* dictionaryIndexIfBuilt() const { return dictionaryIndex_.get(); }

 private:
  enum class Building { none, slot, scratch };
  static constexpr std::size_t kScratch = kLastSlot + 1;

  // The string at `offset` of entry `index`, whose length `known` keeps
  // (see RubyEntry). The text of the entry being built in a slot may still
  // grow, so its length is not kept; beginEntry clears what a slot kept.
  std::string_view textOf(std::int32_t index, PoolOffset offset, std::uint32_t& known) const {
    if (known != 0) return pool_.knownAt(offset, known - 1);
    const std::string_view text = pool_.stringAt(offset);
    if (building_ != Building::slot || index != newest_) known = static_cast<std::uint32_t>(text.size()) + 1;
    return text;
  }

  RubyEntry& current() {
    return entries_[building_ == Building::scratch ? kScratch : static_cast<std::size_t>(newest_)];
  }
  const RubyEntry& current() const {
    return entries_[building_ == Building::scratch ? kScratch : static_cast<std::size_t>(newest_)];
  }

  std::unique_ptr<RubyEntry[], AreaRelease> entries_;
  StringPool pool_;
  std::int32_t newest_ = -1;
  std::int32_t searchFloor_ = 0;
  std::optional<std::int32_t> dictionaryLast_;
  std::size_t dictionaryEnd_ = 0;
  // The dictionary's entry in the last slot was replaced by one from the text.
  bool dictionarySlotReplaced_ = false;
  Building building_ = Building::none;
  bool beganWhileFull_ = false;
  bool dictionaryWhole_ = false;
  void buildIndex() const;

  // A cache of what the table holds, hence mutable: see baseIndex().
  mutable std::unique_ptr<DictionaryIndex> dictionaryIndex_;
  mutable std::unique_ptr<BaseIndex> index_;
  mutable std::unique_ptr<BaseHeads> heads_;
  mutable std::unique_ptr<DictionaryIndex> offered_;
  mutable std::unique_ptr<BaseHeads> offeredHeads_;
};

}  // namespace kanaro::store
