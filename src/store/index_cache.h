// What a dictionary load leaves, kept in a file, so that a later run with
// the same dictionary reads it instead of reading the dictionary's lines and
// building its index again. The file names the dictionary text it was made
// from (its size and a hash of its bytes) and carries a hash of its own
// contents; a file that does not match the text, is damaged, cut short or
// gives an index of another shape than the index's own or entries beyond
// the pool's bytes is never used: the run loads the dictionary as it would
// without it.
//
// Layout, every number little-endian:
//   the 16 bytes of kIndexCacheMagic (the format and its version)
//   u64 the text's size, u64 the text's hash
//   i32 the newest entry indexed, u32 the node count
//   u32 1 when the store's state follows, else 0; u32 the pool's bytes
//   u32 the slot count, u32 the probes a look-up takes at most,
//     u64 the root's slot (its newest entry and marks, no key)
//   the index's slots, 8 bytes each, as base_slots lays them out
//   with the store's state: the heads' two bitmaps (u64 words), the
//     entries 0 to the newest indexed, 8 bytes each (u32 base, u32
//     reading: their offsets in the pool), the pool's bytes
//   u64 the hash of two hashes, each of the bytes of its part: the header
//     and the slots, and the rest before it (hashed side by side)
// The store's state is kept when the dictionary fit the store whole;
// otherwise the index alone is, and the lines are read again.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "store/areas.h"
#include "store/dictionary_index.h"
#include "store/ruby_store.h"
#include "text/output.h"

namespace kanaro::store {

inline constexpr std::string_view kIndexCacheMagic{"kanaro-index\x00\x04\r\n", 16};

// A 64-bit hash of bytes given in one or more parts; the parts' bounds do
// not change it. Quick rather than secure: it tells a changed or damaged
// file from the one it was, not a forgery.
class ContentHash {
 public:
  // How many bytes a step mixes: as many as the machine can take at once
  // (32 where it has AVX2), 16 (where it has SSE2), or a word at a time,
  // the reference way. Every way gives the same value.
  enum class Steps { widest, sixteenBytes, oneWord };
  explicit ContentHash(Steps steps = Steps::widest) : steps_(steps) {}
  void add(const std::uint8_t* bytes, std::size_t length);
  void add(std::string_view bytes) { add(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); }
  void add(std::span<const std::uint8_t> bytes) { add(bytes.data(), bytes.size()); }
  std::uint64_t value() const;

  // The stripes of 32 bytes between two scrambles of the lanes.
  static constexpr std::size_t kStripesPerRound = 16;

 private:
  static constexpr std::size_t kBlock = 32;
  void mixStripes(const std::uint8_t* bytes, std::size_t stripes);
  // Four words mixed side by side, so that they need not wait for each other.
  std::array<std::uint64_t, 4> lanes_{0x6B616E61726F2121, 0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0};
  std::array<std::uint8_t, kBlock> pending_{};
  std::size_t pendingBytes_ = 0;
  std::size_t stripe_ = 0;  // within the round
  std::uint64_t length_ = 0;
  Steps steps_;
};

// What a cache must have been made from: the dictionary text as
// loadDictionaryText read it.
struct IndexCacheKey {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const IndexCacheKey&) const = default;
};
IndexCacheKey indexCacheKey(std::string_view dictionaryText);

// The hash a cache of `bytes` ends with: of its bytes but the last eight,
// in the two parts the layout names, the first ending where the header's
// slot count says (or with the bytes, when they end before).
std::uint64_t indexCacheHash(std::string_view bytes);

// The key of the text a cache says it was made from, as its header gives
// it; nothing when `bytes` begin with no header of this format. Only
// readDictionaryCache tells whether the rest may be used.
std::optional<IndexCacheKey> indexCacheMadeFrom(std::string_view bytes);

// Writes the dictionary index of `store` (which must have been built) with
// `key` into `sink`, and what the dictionary's load left in the store when
// it fit whole; false when not every byte went through.
bool writeDictionaryCache(const RubyStore& store, const IndexCacheKey& key, text::ByteSink& sink);

// A cache read and checked: its index, and the parts of the store's state
// when it holds them, which lie in the bytes it was read from (the pool
// may lie in the room it was copied to).
struct DictionaryCache {
  std::unique_ptr<DictionaryIndex> index;
  bool holdsStore = false;
  std::string_view pool;
  std::span<const std::uint8_t> entries;
  std::span<const std::uint8_t> pairBits;
  std::span<const std::uint8_t> headBits;
};

// Where the index read from a cache finds its slots: copied out into an
// area of their own, or where they lie in the cache's bytes.
enum class SlotsPlace { copied, inPlace };

// The cache in `bytes`; nothing when it was not made from `key`'s text, or
// is damaged or cut short, or its index's shape does not fit (see
// DictionaryIndex::fits). The slots are copied into an area from `areas`
// (else from calloc), where the index's look-ups find them quicker than
// in a mapped file. With SlotsPlace::inPlace they are read where they lie
// in `bytes`, which must then outlive the index, unless they are not
// aligned for it or the machine is not little-endian: a run of few
// look-ups saves the copy. Where `poolRoom` holds the pool's bytes (the
// store's unused pool storage), they are copied there too, so that
// restoring them moves nothing; whatever the cache, the room's bytes may
// then have changed. The entries are checked as they are restored.
std::optional<DictionaryCache> readDictionaryCache(std::string_view bytes, const IndexCacheKey& key,
                                                   AreaSource* areas = nullptr, std::span<std::uint8_t> poolRoom = {},
                                                   SlotsPlace place = SlotsPlace::copied);

// Makes again in `store`, in which nothing was stored yet, what the
// dictionary's load left, from a cache that holds it (as read from the bytes
// that still lie where they were); false, the store's pool unchanged,
// otherwise, as when an entry's offsets do not lie within the pool's bytes.
bool restoreDictionary(RubyStore& store, DictionaryCache& cache);

}  // namespace kanaro::store
