/*
 * Saves a dictionary's built index, and where possible the store contents behind it, as one run of
 * bytes, and brings them back without building them again. A cache is a header, the slots, an
 * optional store part and a closing hash. writeDictionaryCache lays these out, readDictionaryCache
 * gives an index only once header, sizes and hash agree, and restoreDictionary hands the result to
 * a store. ContentHash makes both the key that ties a cache to its dictionary text and the closing
 * hash. Writer, reader and indexCacheHash must agree on field offsets, part order and where the
 * first part ends.
 */
#include "store/index_cache.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 where it can be chosen when the program runs; not on Windows,
// where GCC does not align the stack for AVX values.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#include <immintrin.h>
#define KANARO_HASH_AVX2 1
#endif

#include "store/base_heads.h"
#include "store/little_endian.h"
#include "store/string_pool.h"
#include "text/side_by_side.h"

namespace kanaro::store {
namespace {

// After the magic come 48 bytes: dictionary size and hash (8 each), newest entry, node count,
// flags, pool size, slot count and probes (4 each), then the root slot (8). Their offsets are
// written out by hand in the writer and the readers, so a new field has to be added in all of
// them.
constexpr std::size_t kHeaderSize = kIndexCacheMagic.size() + 8 + 8 + 4 + 4 + 4 + 4 + 4 + 4 + 8;
constexpr std::size_t kSlotSize = 8;
// Where the header gives the slot count.
constexpr std::size_t kSlotCountAt = kIndexCacheMagic.size() + 32;
constexpr std::size_t kEntrySize = RubyStore::kEntryRecordSize;
constexpr std::size_t kPairBytes = BaseHeads::kPairWords * 8;
constexpr std::size_t kHeadBytes = BaseHeads::kHeadWords * 8;
// The one flag value that announces a store part; the reader accepts this or 0 and refuses a cache
// with anything else.
constexpr std::uint32_t kHoldsStore = 1;

// The bytes of a cache, taken in order. REQUIRES: no more than there are.
class Parts {
 public:
  explicit Parts(std::string_view bytes) : bytes_(bytes) {}
  // Moves on without a bounds check: readDictionaryCache first makes sure that the total size is
  // exactly the sum of the parts it takes.
  std::span<const std::uint8_t> take(std::size_t length) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes_.data()) + taken_;
    taken_ += length;
    return {at, length};
  }

 private:
  std::string_view bytes_;
  std::size_t taken_ = 0;
};

// The words of a bitmap as the machine holds them.
std::vector<std::uint64_t> wordsOf(std::span<const std::uint8_t> bytes) {
  // Copied rather than viewed in place, since the bytes may start at an address that does not suit
  // 64-bit words, and the words then outlive the cache's bytes.
  std::vector<std::uint64_t> words(bytes.size() / 8);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(words.data(), bytes.data(), words.size() * 8);
  } else {
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = getLittle(bytes.data() + 8 * i, 8);
  }
  return words;
}

// Copies `from` to `to` and adds its bytes to `hash`, a block at a time,
// each hashed where the copy left it: the bytes are read from `from` once.
void copyHashed(ContentHash& hash, std::uint8_t* to, std::span<const std::uint8_t> from) {
  // A block is small enough that its copy is still in the processor's cache when it is hashed.
  // Example: 40000 bytes go as 16384, 16384 and 7232. Hashing the copy also means that the hash
  // vouches for the bytes that will be used, not for a second reading of the source.
  constexpr std::size_t kCopyBlock = std::size_t{16} << 10;
  for (std::size_t at = 0; at < from.size(); at += kCopyBlock) {
    const std::size_t length = std::min(kCopyBlock, from.size() - at);
    std::memcpy(to + at, from.data() + at, length);
    hash.add(to + at, length);
  }
}

// The keys of the stripes of a round, four each, then those of the
// scramble that ends a round.
alignas(32) constexpr std::array<std::uint64_t, ContentHash::kStripesPerRound* 4 + 4> kKeys = [] {
  // Worked out at compile time from a fixed seed. Changing the seed or the steps changes the
  // hashes, so caches already written no longer match. The 32-byte alignment is required by the
  // aligned key loads of the SSE2 and AVX2 steps.
  std::array<std::uint64_t, ContentHash::kStripesPerRound * 4 + 4> keys{};
  std::uint64_t x = 0x6B616E61726F2121;
  for (std::uint64_t& key : keys) {
    x += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    key = z ^ (z >> 31);
  }
  return keys;
}();
// Kept within 32 bits so that the vector steps can build the 64-bit product from two 32-bit
// multiplications.
constexpr std::uint64_t kScramble = 0x9E3779B1u;

#if defined(KANARO_HASH_AVX2)
// The stripes four words at once, where the machine has AVX2; the same
// steps as the loops of mixStripes.
__attribute__((target("avx2"))) std::size_t mixStripesAvx2(std::array<std::uint64_t, 4>& lanes, std::size_t stripe,
                                                           const std::uint8_t* bytes, std::size_t stripes) {
  // The lanes are only aligned as 64-bit words, hence the unaligned load here and store at the
  // end; they stay in one register for the whole run of stripes.
  __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.data()));
  const auto* keys = reinterpret_cast<const __m256i*>(kKeys.data());
  const __m256i factor = _mm256_set1_epi64x(static_cast<long long>(kScramble));
  while (stripes > 0) {
    // Stops at the end of the round, where the lanes must be scrambled before another stripe goes
    // in. Example: with 2 stripes left in the round and 5 to mix, 2 go in, the lanes are
    // scrambled, then the other 3 start the next round.
    const std::size_t inRound = std::min(stripes, ContentHash::kStripesPerRound - stripe);
    for (std::size_t k = 0; k < inRound; ++k, bytes += 32) {
      const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
      const __m256i keyed = _mm256_xor_si256(words, _mm256_load_si256(keys + stripe + k));
      // The shuffle brings each word's upper half down, as the multiplication reads only the lower
      // 32 bits of each word; the result is lower half times upper half.
      const __m256i product = _mm256_mul_epu32(keyed, _mm256_shuffle_epi32(keyed, _MM_SHUFFLE(3, 3, 1, 1)));
      // This shuffle swaps neighbouring words, so that word 0 goes to lane 1, word 1 to lane 0,
      // and 2 and 3 likewise, as `lane ^ 1` does in the plain loop.
      all = _mm256_add_epi64(all, _mm256_add_epi64(product, _mm256_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2))));
    }
    stripes -= inRound;
    stripe += inRound;
    if (stripe == ContentHash::kStripesPerRound) {
      stripe = 0;
      all = _mm256_xor_si256(_mm256_xor_si256(all, _mm256_srli_epi64(all, 47)),
                             _mm256_load_si256(keys + ContentHash::kStripesPerRound));
      // The product modulo 2^64 in two halves: the lower half times the factor, plus the upper
      // half times the factor shifted up by 32. Bits beyond 64 drop out, as they do in the plain
      // multiplication.
      const __m256i below = _mm256_mul_epu32(all, factor);
      const __m256i above = _mm256_mul_epu32(_mm256_srli_epi64(all, 32), factor);
      all = _mm256_add_epi64(below, _mm256_slli_epi64(above, 32));
    }
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.data()), all);
  return stripe;
}

// Asked once, when the program starts. A hash made before this is set, by another file's static
// initialiser, sees false and takes the narrower steps, which give the same value.
const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// The hash a cache ends with, of the hashes of its two parts.
std::uint64_t bothParts(const ContentHash& first, const ContentHash& second) {
  // The order counts: the first part's hash fills bytes 0 to 7 and the second's bytes 8 to 15.
  // Because each part has a hash of its own, the two can be worked out independently and joined
  // here.
  std::array<std::uint8_t, 16> values;
  putLittle(values.data(), first.value(), 8);
  putLittle(values.data() + 8, second.value(), 8);
  ContentHash both;
  both.add(values.data(), values.size());
  return both.value();
}

// From this many bytes on, a cache's two parts are hashed side by side.
constexpr std::size_t kPartsSideBySideFrom = std::size_t{1} << 18;

}  // namespace

// Stripes of four words, each read in the machine's order (a cache carried
// to a machine of the other order does not match and is rebuilt there):
// each word, xored with the key of its lane and place in the round, gives
// the product of its halves to its lane and itself to the lane beside it,
// so that the lanes never wait on a multiplication. Each round of stripes
// ends by scrambling the lanes, so that the order of the rounds counts;
// the tail, padded with zeros, and the length settle the end.
void ContentHash::mixStripes(const std::uint8_t* bytes, std::size_t stripes) {
#if defined(KANARO_HASH_AVX2)
  // The three ways through this function must leave the same lanes and the same stripe_; otherwise
  // a cache written on one machine would be refused on another with different instructions.
  if (steps_ == Steps::widest && kHasAvx2) {
    stripe_ = mixStripesAvx2(lanes_, stripe_, bytes, stripes);
    return;
  }
#endif
#if defined(__SSE2__)
  if (steps_ != Steps::oneWord) {
    // Lanes 0 and 1 are held in `low`, 2 and 3 in `high`. Words cross over only within such a
    // pair, so the halves never need to exchange anything.
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes_.data()));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes_.data() + 2));
    const auto step = [](__m128i lanes, __m128i words, __m128i keys) {
      const __m128i keyed = _mm_xor_si128(words, keys);
      const __m128i product = _mm_mul_epu32(keyed, _mm_shuffle_epi32(keyed, _MM_SHUFFLE(3, 3, 1, 1)));
      return _mm_add_epi64(lanes, _mm_add_epi64(product, _mm_shuffle_epi32(words, _MM_SHUFFLE(1, 0, 3, 2))));
    };
    const auto scramble = [](__m128i lanes, __m128i keys) {
      lanes = _mm_xor_si128(_mm_xor_si128(lanes, _mm_srli_epi64(lanes, 47)), keys);
      const __m128i factor = _mm_set1_epi64x(static_cast<long long>(kScramble));
      const __m128i below = _mm_mul_epu32(lanes, factor);
      const __m128i above = _mm_mul_epu32(_mm_srli_epi64(lanes, 32), factor);
      return _mm_add_epi64(below, _mm_slli_epi64(above, 32));
    };
    const auto* keys = reinterpret_cast<const __m128i*>(kKeys.data());
    std::size_t stripe = stripe_;
    while (stripes > 0) {
      // The stripes up to the end of the round, or of the bytes.
      const std::size_t inRound = std::min(stripes, kStripesPerRound - stripe);
      for (std::size_t k = 0; k < inRound; ++k, bytes += kBlock) {
        // A stripe has four key words, which are two 128-bit keys: stripe 3 of a round uses keys 6
        // and 7.
        const __m128i* key = keys + 2 * (stripe + k);
        low = step(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), _mm_load_si128(key));
        high = step(high, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16)), _mm_load_si128(key + 1));
      }
      stripes -= inRound;
      stripe += inRound;
      if (stripe == kStripesPerRound) {
        stripe = 0;
        low = scramble(low, _mm_load_si128(keys + 2 * kStripesPerRound));
        high = scramble(high, _mm_load_si128(keys + 2 * kStripesPerRound + 1));
      }
    }
    stripe_ = stripe;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes_.data()), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes_.data() + 2), high);
    return;
  }
#endif
  for (; stripes > 0; --stripes, bytes += kBlock) {
    const std::uint64_t* key = kKeys.data() + 4 * stripe_;
    for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
      std::uint64_t word;
      std::memcpy(&word, bytes + 8 * lane, 8);
      const std::uint64_t keyed = word ^ key[lane];
      // The 32-bit halves give a product that fits 64 bits; the additions to the lanes wrap modulo
      // 2^64. As only additions touch the lanes within a round, the order of the lanes does not
      // matter and the vector steps agree with this loop.
      lanes_[lane] += (keyed & 0xFFFFFFFF) * (keyed >> 32);
      lanes_[lane ^ 1] += word;
    }
    if (++stripe_ == kStripesPerRound) {
      stripe_ = 0;
      for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
        // Folds the upper bits down before the multiplication, which by itself carries changes
        // only upwards. The four keys used here follow those of the round's stripes.
        const std::uint64_t a = lanes_[lane] ^ (lanes_[lane] >> 47) ^ kKeys[4 * kStripesPerRound + lane];
        lanes_[lane] = a * kScramble;
      }
    }
  }
}

// The value does not depend on how the bytes are split over calls. Between calls pending_ holds
// fewer than kBlock bytes. Example with 32-byte blocks: after 10 bytes, a call with 60 fills the
// pending block with 22, mixes one whole block directly and keeps the last 6.
void ContentHash::add(const std::uint8_t* bytes, std::size_t length) {
  // An empty span may have a null pointer, which must not reach memcpy.
  if (length == 0) return;
  length_ += length;
  if (pendingBytes_ != 0) {
    const std::size_t taken = std::min(length, kBlock - pendingBytes_);
    std::memcpy(pending_.data() + pendingBytes_, bytes, taken);
    pendingBytes_ += taken;
    bytes += taken;
    length -= taken;
    // The block is still not full, so all the bytes are in pending_ and must not be mixed yet.
    if (pendingBytes_ < kBlock) return;
    mixStripes(pending_.data(), 1);
    pendingBytes_ = 0;
  }
  mixStripes(bytes, length / kBlock);
  bytes += length / kBlock * kBlock;
  length %= kBlock;
  std::memcpy(pending_.data(), bytes, length);
  pendingBytes_ = length;
}

std::uint64_t ContentHash::value() const {
  // Finishes a copy, so that the hash itself can take more bytes afterwards.
  ContentHash last = *this;
  // Bytes of earlier blocks may remain behind the pending ones; without clearing them the value
  // would depend on how the input was split. A tail stripe is mixed even when nothing is pending.
  std::fill(last.pending_.begin() + static_cast<std::ptrdiff_t>(last.pendingBytes_), last.pending_.end(), 0);
  last.mixStripes(last.pending_.data(), 1);
  // The length tells apart inputs that the padding makes alike: the byte 41 and the bytes 41 00
  // give the same last stripe, but start here from 1 and 2.
  std::uint64_t h = length_;
  for (const std::uint64_t lane : last.lanes_) {
    h = (h ^ lane) * 0x94D049BB133111EBull;
    h ^= h >> 31;
  }
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h;
}

// Gives the value that a whole cache should end with. The last 8 bytes, where that value is kept,
// are left out; input shorter than 8 bytes counts as empty.
std::uint64_t indexCacheHash(std::string_view bytes) {
  const std::string_view hashed = bytes.substr(0, bytes.size() >= 8 ? bytes.size() - 8 : 0);
  std::size_t firstPart = hashed.size();
  if (hashed.size() >= kHeaderSize) {
    const std::uint64_t slots = getLittle(reinterpret_cast<const std::uint8_t*>(hashed.data()) + kSlotCountAt, 4);
    // The slot count comes from the bytes themselves and may claim more than there are, so the
    // split is held within them. The sum is made in 64 bits and cannot wrap.
    firstPart = static_cast<std::size_t>(std::min<std::uint64_t>(kHeaderSize + slots * kSlotSize, hashed.size()));
  }
  ContentHash first;
  ContentHash second;
  first.add(hashed.substr(0, firstPart));
  second.add(hashed.substr(firstPart));
  return bothParts(first, second);
}

IndexCacheKey indexCacheKey(std::string_view dictionaryText) {
  ContentHash hash;
  hash.add(dictionaryText);
  return {dictionaryText.size(), hash.value()};
}

bool writeDictionaryCache(const RubyStore& store, const IndexCacheKey& key, text::ByteSink& sink) {
  const DictionaryIndex& index = store.dictionaryIndex();
  const std::span<const std::uint64_t> slots = index.slots();
  // The store part is written only if the store still has the whole dictionary and its last entry
  // is the index's newest. Otherwise the cache holds the index alone, with flags and pool size 0.
  const bool holdsStore = store.dictionaryWhole() && store.dictionaryLast() == index.newest();
  const std::string_view pool = holdsStore ? store.dictionaryPool() : std::string_view();
  // The header and the slots, then the rest.
  ContentHash first;
  ContentHash second;
  ContentHash* hash = &first;
  bool complete = true;
  const auto put = [&](const std::uint8_t* bytes, std::size_t length) {
    hash->add(bytes, length);
    // The write comes first in the expression, so that it is made even after an earlier one
    // failed; a single failure keeps `complete` false to the end.
    complete = sink.write(bytes, length) && complete;
  };
  std::vector<std::uint8_t> block(kHeaderSize);
  std::memcpy(block.data(), kIndexCacheMagic.data(), kIndexCacheMagic.size());
  std::uint8_t* field = block.data() + kIndexCacheMagic.size();
  putLittle(field, key.size, 8);
  putLittle(field + 8, key.hash, 8);
  // An empty index has newest -1, which is stored as FFFFFFFF and turned back into -1 by the
  // reader's casts.
  putLittle(field + 16, static_cast<std::uint32_t>(index.newest()), 4);
  putLittle(field + 20, index.nodeCount(), 4);
  putLittle(field + 24, holdsStore ? kHoldsStore : 0, 4);
  putLittle(field + 28, pool.size(), 4);
  putLittle(block.data() + kSlotCountAt, slots.size(), 4);
  putLittle(field + 36, index.probes(), 4);
  putLittle(field + 40, index.rootSlot(), 8);
  put(block.data(), block.size());
  if constexpr (std::endian::native == std::endian::little) {
    // The slots are the file's layout as they are.
    put(reinterpret_cast<const std::uint8_t*>(slots.data()), slots.size() * kSlotSize);
  } else {
    block.resize(kSlotSize);
    for (const std::uint64_t slot : slots) {
      putLittle(block.data(), slot, 8);
      put(block.data(), kSlotSize);
    }
  }
  // The second part starts right after the slots, where readDictionaryCache and indexCacheHash
  // split too. Moving this line would make the closing hash mismatch.
  hash = &second;
  if (holdsStore) {
    // The heads of the dictionary's bases alone, and its entries.
    const auto count = static_cast<std::size_t>(index.newest() + 1);
    std::vector<std::string_view> bases(count);
    std::vector<std::uint8_t> entries(count * kEntrySize);
    for (std::size_t i = 0; i < count; ++i) {
      const auto at = static_cast<std::int32_t>(i);
      bases[i] = store.base(at);
      const RubyEntry& entry = store.entry(at);
      // A record is the entry's base and reading as two 4-byte numbers, lowest byte first whatever
      // the machine.
      putLittle(entries.data() + i * kEntrySize, entry.base, 4);
      putLittle(entries.data() + i * kEntrySize + 4, entry.reading, 4);
    }
    const BaseHeads heads(bases);
    // Pair bits, head bits, entries, pool: the reader takes them in this order, with nothing
    // between them to mark where one ends.
    for (const std::span<const std::uint64_t> bits : {heads.pairBits(), heads.headBits()}) {
      block.resize(bits.size() * 8);
      for (std::size_t i = 0; i < bits.size(); ++i) putLittle(block.data() + 8 * i, bits[i], 8);
      put(block.data(), block.size());
    }
    put(entries.data(), entries.size());
    put(reinterpret_cast<const std::uint8_t*>(pool.data()), pool.size());
  }
  std::array<std::uint8_t, 8> end;
  putLittle(end.data(), bothParts(first, second), 8);
  // Goes straight to the sink, not through `put`, since the hash does not cover itself.
  return sink.write(end.data(), end.size()) && complete;
}

// Looks at the magic and the key alone, so the first kHeaderSize bytes of a cache are enough. It
// tells which dictionary the cache claims to be made from; whether the rest is whole is for
// readDictionaryCache to find out.
std::optional<IndexCacheKey> indexCacheMadeFrom(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, kIndexCacheMagic.size()) != kIndexCacheMagic) return std::nullopt;
  const auto* field = reinterpret_cast<const std::uint8_t*>(bytes.data()) + kIndexCacheMagic.size();
  return IndexCacheKey{getLittle(field, 8), getLittle(field + 8, 8)};
}

// Gives nothing on any mismatch. The bitmaps and entries of the result are views into `bytes`, as
// are the pool when it was not copied and the slots when used in place, so `bytes` must outlive
// their use. poolRoom is filled before the hash is compared, and may therefore be overwritten even
// when nothing is given.
std::optional<DictionaryCache> readDictionaryCache(std::string_view bytes, const IndexCacheKey& key, AreaSource* areas,
                                                   std::span<std::uint8_t> poolRoom, SlotsPlace place) {
  if (bytes.size() < kHeaderSize + 8) return std::nullopt;
  const auto* header = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (std::memcmp(header, kIndexCacheMagic.data(), kIndexCacheMagic.size()) != 0) return std::nullopt;
  const std::uint8_t* field = header + kIndexCacheMagic.size();
  const IndexCacheKey made{getLittle(field, 8), getLittle(field + 8, 8)};
  DictionaryIndex::Shape shape;
  shape.newest = static_cast<std::int32_t>(static_cast<std::uint32_t>(getLittle(field + 16, 4)));
  shape.nodes = static_cast<std::size_t>(getLittle(field + 20, 4));
  const std::uint64_t flags = getLittle(field + 24, 4);
  const std::uint64_t poolBytes = getLittle(field + 28, 4);
  const auto count = static_cast<std::size_t>(getLittle(header + kSlotCountAt, 4));
  shape.probes = static_cast<std::size_t>(getLittle(field + 36, 4));
  shape.rootSlot = getLittle(field + 40, 8);
  const std::int32_t newest = shape.newest;
  // A different key means that the dictionary has changed since. `fits` bounds the slot count and
  // keeps newest at -1 or above before sizes are worked out from them.
  if (made != key || !DictionaryIndex::fits(count, shape)) return std::nullopt;
  const bool holdsStore = flags == kHoldsStore;
  // With a store part, the entries and the pool must stay under the store's own limits. Without
  // one, flags and pool size must both be 0; flags of 2, say, are refused here.
  if (holdsStore ? newest >= RubyStore::kLastSlot || poolBytes >= StringPool::kLimit : flags != 0 || poolBytes != 0) {
    return std::nullopt;
  }
  const std::uint64_t entryBytes = holdsStore ? static_cast<std::uint64_t>(newest + 1) * kEntrySize : 0;
  const std::uint64_t storeBytes = holdsStore ? kPairBytes + kHeadBytes + entryBytes + poolBytes : 0;
  // An exact match, not just enough bytes: it keeps every take below within `bytes` and puts the
  // hash right after the last part. 64-bit sums keep large counts from wrapping.
  if (bytes.size() != kHeaderSize + std::uint64_t{count} * kSlotSize + storeBytes + 8) return std::nullopt;

  // The two parts are hashed side by side when they are long. The slots,
  // and the pool where there is room for it, are hashed as they are copied
  // out, so that their bytes are read from the cache once.
  Parts parts(bytes);
  const std::span<const std::uint8_t> head = parts.take(kHeaderSize);
  const std::span<const std::uint8_t> slots = parts.take(count * kSlotSize);
  // The slots can be used where they lie only if they have this machine's byte order and start at
  // an address fit for 64-bit words. Otherwise they are copied, even if the caller asked for them
  // in place.
  const bool inPlace = place == SlotsPlace::inPlace && std::endian::native == std::endian::little &&
                       reinterpret_cast<std::uintptr_t>(slots.data()) % alignof(std::uint64_t) == 0;
  std::unique_ptr<std::uint64_t[], AreaRelease> area;
  if (!inPlace) area = zeroedArea<std::uint64_t>(count, areas);
  DictionaryCache cache;
  std::span<const std::uint8_t> pool;
  if (holdsStore) {
    cache.holdsStore = true;
    cache.pairBits = parts.take(kPairBytes);
    cache.headBits = parts.take(kHeadBytes);
    cache.entries = parts.take(static_cast<std::size_t>(entryBytes));
    pool = parts.take(static_cast<std::size_t>(poolBytes));
  }
  const bool poolCopied = holdsStore && poolRoom.size() >= pool.size();
  ContentHash first;
  ContentHash second;
  // hashFirst and hashSecond may run at the same time, so neither writes anything that the other
  // reads or writes: one has `first` and the area, the other `second` and poolRoom.
  const auto hashFirst = [&] {
    first.add(head);
    if (inPlace) {
      first.add(slots);
    } else if constexpr (std::endian::native == std::endian::little) {
      copyHashed(first, reinterpret_cast<std::uint8_t*>(area.get()), slots);
    } else {
      first.add(slots);
      for (std::size_t i = 0; i < count; ++i) area[i] = getLittle(slots.data() + i * kSlotSize, 8);
    }
  };
  const auto hashSecond = [&] {
    second.add(cache.pairBits);
    second.add(cache.headBits);
    second.add(cache.entries);
    if (poolCopied) {
      copyHashed(second, poolRoom.data(), pool);
    } else {
      second.add(pool);
    }
  };
  const bool sideBySide = bytes.size() >= kPartsSideBySideFrom;
  text::runSideBySide(2, sideBySide ? 2 : 1, [&](std::size_t part) { part == 0 ? hashFirst() : hashSecond(); });
  // Only after both parts are done does the pool's view move to the copy that was hashed.
  if (poolCopied) pool = poolRoom.first(pool.size());
  cache.pool = std::string_view(reinterpret_cast<const char*>(pool.data()), pool.size());
  // Until this comparison holds, the copied slots and pool are unchecked bytes, so the index is
  // made only after it.
  if (getLittle(header + bytes.size() - 8, 8) != bothParts(first, second)) return std::nullopt;
  if (inPlace) {
    cache.index = DictionaryIndex::overSlots({reinterpret_cast<const std::uint64_t*>(slots.data()), count}, shape);
  } else {
    cache.index = DictionaryIndex::fromSlots(std::move(area), count, shape);
  }
  if (!cache.index) return std::nullopt;
  return cache;
}

bool restoreDictionary(RubyStore& store, DictionaryCache& cache) {
  // Returns before anything is moved, so a cache without a store part keeps its index for the
  // caller to use by itself.
  if (!cache.holdsStore || !cache.index) return false;
  auto heads = std::make_unique<BaseHeads>(wordsOf(cache.pairBits), wordsOf(cache.headBits));
  return store.restoreDictionary(cache.pool, cache.entries, std::move(cache.index), std::move(heads));
}

}  // namespace kanaro::store
