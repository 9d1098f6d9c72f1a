// The dictionary index kept in a file, so that a later run with the same
// dictionary reads it instead of building it again. The file names the
// dictionary text it was built from (its size and a hash of its bytes) and
// carries a hash of its own contents; a file that does not match the text,
// is damaged, cut short or lays out anything but a well-formed trie is
// never used: the run builds the index as it would without it.
//
// Layout, every number little-endian:
//   the 16 bytes of kIndexCacheMagic (the format and its version)
//   u64 the text's size, u64 the text's hash
//   i32 the newest entry indexed, u32 the node count
//   the nodes, 12 bytes each: u32 first child, i32 newest entry,
//     u16 child count, u8 byte, u8 zero
//   u64 the hash of every byte before it
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "store/areas.h"
#include "store/dictionary_index.h"
#include "text/output.h"

namespace kanaro::store {

inline constexpr std::string_view kIndexCacheMagic{"kanaro-index\x00\x01\r\n", 16};

// A 64-bit hash of bytes given in one or more parts; the parts' bounds do
// not change it. Quick rather than secure: it tells a changed or damaged
// file from the one it was, not a forgery.
class ContentHash {
 public:
  void add(const std::uint8_t* bytes, std::size_t length);
  void add(std::string_view bytes) { add(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); }
  std::uint64_t value() const;

 private:
  static constexpr std::size_t kBlock = 32;
  void mix(const std::uint8_t* block);
  // Four words mixed side by side, so that they need not wait for each other.
  std::array<std::uint64_t, 4> lanes_{0x6B616E61726F2121, 0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0};
  std::array<std::uint8_t, kBlock> pending_{};
  std::size_t pendingBytes_ = 0;
  std::uint64_t length_ = 0;
};

// What a cache must have been made from: the dictionary text as
// loadDictionaryText read it.
struct IndexCacheKey {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const IndexCacheKey&) const = default;
};
IndexCacheKey indexCacheKey(std::string_view dictionaryText);

// Writes `index` with `key` into `sink`; false when not every byte went
// through.
bool writeIndexCache(const DictionaryIndex& index, const IndexCacheKey& key, text::ByteSink& sink);

// The index a cache holds, read from `file` to its end; null when it was
// not made from `key`'s text, is damaged or cut short, or does not index
// entries 0 to `newest`. A read error counts as damage. The nodes go into
// an area from `areas` (else from calloc).
std::unique_ptr<DictionaryIndex> readIndexCache(std::FILE* file, const IndexCacheKey& key, std::int32_t newest,
                                                AreaSource* areas = nullptr);
// The same from bytes in memory.
std::unique_ptr<DictionaryIndex> readIndexCache(std::string_view bytes, const IndexCacheKey& key, std::int32_t newest,
                                                AreaSource* areas = nullptr);

}  // namespace kanaro::store
