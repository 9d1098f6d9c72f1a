#include "store/ruby_store.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "store/little_endian.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kanaro::store {

static_assert(StringPool::kStorage <= UINT32_MAX, "pool offsets are 32 bits");

// Kept bases never overlap in the pool, so their nodes fit in the index.
static_assert(StringPool::kStorage / 2 + 2 <= BaseIndex::kMaxNodes);
static_assert(RubyStore::kLastSlot + 2 <= BaseIndex::kMaxEntries);
// The dictionary's index has a node per two bytes of its bases at most.
static_assert(StringPool::kStorage / 2 + 1 <= DictionaryIndex::kMostNodes);
static_assert(RubyStore::kLastSlot + 1 < DictionaryIndex::kMostEntries);

// One slot more than the table holds: the scratch slot for an entry begun
// while the table is full.
RubyStore::RubyStore(AreaSource* areas) : entries_(zeroedArea<RubyEntry>(kScratch + 1, areas)), pool_(areas) {}

void RubyStore::beginEntry() {
  if (newest_ < kLastSlot) {
    ++newest_;
    building_ = Building::slot;
  } else {
    building_ = Building::scratch;
    beganWhileFull_ = true;
  }
  const auto start = static_cast<PoolOffset>(std::min(pool_.position(), StringPool::kStorage));
  current() = RubyEntry{start, start};
}

void RubyStore::endBase() {
  pool_.captureByte(0);
  // A reading that begins beyond the storage holds nothing, wherever it begins.
  current().reading = static_cast<PoolOffset>(std::min(pool_.position(), StringPool::kStorage));
}

void RubyStore::extendReading(std::string_view bytes) {
  pool_.setPosition(pool_.position() - 1);
  for (char b : bytes) pool_.captureByte(static_cast<std::uint8_t>(b));
  pool_.captureByte(0);
}

void RubyStore::dropLastEntry() {
  if (building_ == Building::none) return;
  pool_.setPosition(current().base);
  if (building_ == Building::slot) --newest_;
  building_ = Building::none;
}

void RubyStore::keepEntry() {
  if (building_ == Building::none) return;
  // Positions only grow while an entry is built, so a position beyond the
  // storage means one of its bytes was dropped.
  const bool overflowedEntry = current().base >= StringPool::kLimit || pool_.position() > StringPool::kStorage;
  if (overflowedEntry) {
    dropLastEntry();
    return;
  }
  if (building_ == Building::scratch) {
    entries_[kLastSlot] = entries_[kScratch];
    if (dictionaryLast_ == kLastSlot) dictionarySlotReplaced_ = true;
    if (index_) {
      index_->pop();
      heads_->pop();
    }
  }
  building_ = Building::none;
  if (index_) {
    index_->push(base(newest_));
    heads_->push(base(newest_));
  }
}

void RubyStore::forgetLearned() {
  if (dictionaryLast_) {
    newest_ = *dictionaryLast_;
    // The dictionary's entry in the last slot has been replaced by one whose
    // text is about to be given back.
    if (newest_ == kLastSlot && dictionarySlotReplaced_) newest_ = kLastSlot - 1;
    pool_.setPosition(dictionaryEnd_);
    if (index_) {
      index_->popAbove(newest_);
      while (heads_->learned() > index_->entryCount()) heads_->pop();
    }
  } else {
    searchFloor_ = newest_ + 1;
  }
}

void RubyStore::endDictionary() {
  dictionaryLast_ = newest_;
  dictionaryEnd_ = pool_.position();
  dictionaryWhole_ = !overflowed();
}

bool RubyStore::restoreDictionary(std::string_view pool, std::span<const std::uint8_t> entries,
                                  std::unique_ptr<DictionaryIndex> index, std::unique_ptr<BaseHeads> heads) {
  if (newest_ != -1 || building_ != Building::none || pool_.position() != 0 || dictionaryLast_ || index_) {
    return false;
  }
  const std::size_t count = entries.size() / kEntryRecordSize;
  if (count > static_cast<std::size_t>(kLastSlot)) return false;
  // Every string an entry gives stops at the end of the pool's storage
  // whatever its offset, so the offsets need only lie within the pool's
  // bytes for the entries to be those of its text, as the cache's hash
  // tells. Tested without branches: the entries are many and nearly always
  // right.
  const auto numberAt = [&](std::size_t at) { return static_cast<std::uint32_t>(getLittle(entries.data() + at, 4)); };
  bool within = true;
  const std::size_t size = pool.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // Two records at a time: their four offsets are compared with the
    // pool's size at once (as signed numbers, their top bits flipped), and
    // each record goes to its entry with the known lengths zero.
    static_assert(sizeof(RubyEntry) == 16 && offsetof(RubyEntry, reading) == 4);
    const __m128i flip = _mm_set1_epi32(INT32_MIN);
    const __m128i limit = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(size))), flip);
    const __m128i zero = _mm_setzero_si128();
    __m128i inside = _mm_set1_epi32(-1);
    for (; i + 2 <= count; i += 2) {
      const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries.data() + i * kEntryRecordSize));
      inside = _mm_and_si128(inside, _mm_cmplt_epi32(_mm_xor_si128(two, flip), limit));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&entries_[i]), _mm_unpacklo_epi64(two, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&entries_[i + 1]), _mm_unpackhi_epi64(two, zero));
    }
    within = _mm_movemask_epi8(inside) == 0xFFFF;
  }
#endif
  for (; i < count; ++i) {
    const RubyEntry entry{numberAt(i * kEntryRecordSize), numberAt(i * kEntryRecordSize + 4)};
    within &= (entry.base < size) & (entry.reading < size);
    entries_[i] = entry;
  }
  if (!within) {
    std::fill_n(entries_.get(), count, RubyEntry{});
    return false;
  }
  pool_.captureBytes(reinterpret_cast<const std::uint8_t*>(pool.data()), pool.size());
  newest_ = static_cast<std::int32_t>(count) - 1;
  endDictionary();
  offered_ = std::move(index);
  offeredHeads_ = std::move(heads);
  return true;
}

void RubyStore::buildIndex() const {
  if (index_) return;
  const std::int32_t lastKept = building_ == Building::slot ? newest_ - 1 : newest_;
  const std::int32_t lastFixed = std::min(dictionaryIndexNewest(), lastKept);
  const bool cached = offered_ && offered_->newest() == lastFixed;
  // Heads offered with the index are those of the same bases.
  const bool headsCached = cached && offeredHeads_;
  if (!headsCached) {
    // A cached index needs no more of the dictionary's bases than the heads
    // look at, their first four bytes, so their ends need not be looked for.
    std::vector<std::string_view> bases;
    bases.reserve(static_cast<std::size_t>(lastFixed + 1));
    for (std::int32_t i = 0; i <= lastFixed; ++i) {
      if (!cached) {
        bases.push_back(base(i));
        continue;
      }
      const std::size_t start = entries_[static_cast<std::size_t>(i)].base;
      std::size_t length = 0;
      while (length < 4 && pool_.byteAt(start + length) != 0) ++length;
      bases.push_back(length == 0 ? std::string_view() : pool_.knownAt(start, length));
    }
    if (!cached) dictionaryIndex_ = std::make_unique<DictionaryIndex>(bases);
    heads_ = std::make_unique<BaseHeads>(bases);
  }
  if (cached) {
    dictionaryIndex_ = std::move(offered_);
    // A cached index's slots were read in before everything else the run
    // then did. Asked for now in one sweep, they are in the processor's
    // cache for the first walks, which would otherwise each wait for memory:
    // in a short text those are most of its walks.
    const std::span<const std::uint64_t> slots = dictionaryIndex_->slots();
    constexpr std::size_t kSlotsPerLine = 64 / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < slots.size(); i += kSlotsPerLine) __builtin_prefetch(slots.data() + i);
  }
  if (headsCached) heads_ = std::move(offeredHeads_);
  offered_.reset();
  offeredHeads_.reset();
  index_ = std::make_unique<BaseIndex>(lastFixed + 1);
  for (std::int32_t i = lastFixed + 1; i <= lastKept; ++i) {
    index_->push(base(i));
    heads_->push(base(i));
  }
}

std::int32_t RubyStore::dictionaryIndexNewest() const {
  return dictionaryLast_ ? std::min(*dictionaryLast_, kLastSlot - 1) : -1;
}

bool RubyStore::overflowed() const {
  return newest_ == kLastSlot || pool_.position() >= StringPool::kLimit || beganWhileFull_ || pool_.droppedBytes();
}

}  // namespace kanaro::store
