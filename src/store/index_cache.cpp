#include "store/index_cache.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#include "store/string_pool.h"

namespace kanaro::store {
namespace {

constexpr std::size_t kHeaderSize = kIndexCacheMagic.size() + 8 + 8 + 4 + 4;
constexpr std::size_t kRecordSize = 12;
// The file's node layout is the record's own on a little-endian machine.
static_assert(sizeof(DictionaryIndex::Record) == kRecordSize);
static_assert(offsetof(DictionaryIndex::Record, firstChild) == 0 && offsetof(DictionaryIndex::Record, newest) == 4 &&
              offsetof(DictionaryIndex::Record, childCount) == 8 && offsetof(DictionaryIndex::Record, byte) == 10 &&
              offsetof(DictionaryIndex::Record, spare) == 11);
// A store's bases lie in its pool, so its index has at most a node per
// byte of the pool and the root.
constexpr std::uint64_t kMostNodes = StringPool::kStorage + 1;

void putLittle(std::uint8_t* at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t getLittle(const std::uint8_t* at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | at[i];
  return value;
}

// Used where the machine is big-endian.
[[maybe_unused]] void encode(const DictionaryIndex::Record& record, std::uint8_t* at) {
  putLittle(at, record.firstChild, 4);
  putLittle(at + 4, static_cast<std::uint32_t>(record.newest), 4);
  putLittle(at + 8, record.childCount, 2);
  at[10] = record.byte;
  at[11] = record.spare;
}

// Bytes read in order from a stream or from memory; `take` fails once
// fewer are left than asked for.
class Source {
 public:
  explicit Source(std::FILE* file) : file_(file) {}
  explicit Source(std::string_view bytes) : file_(nullptr), bytes_(bytes) {}
  bool take(std::uint8_t* into, std::size_t length) {
    if (file_ != nullptr) return std::fread(into, 1, length, file_) == length;
    if (bytes_.size() < length) return false;
    std::memcpy(into, bytes_.data(), length);
    bytes_.remove_prefix(length);
    return true;
  }
  // Whether at least `length` bytes are left, as far as can be told
  // without reading them.
  bool mayHold(std::uint64_t length) {
    if (file_ == nullptr) return bytes_.size() >= length;
    const long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return true;
    const long end = std::ftell(file_);
    const bool seekedBack = std::fseek(file_, here, SEEK_SET) == 0;
    return seekedBack && (end < here || static_cast<std::uint64_t>(end - here) >= length);
  }
  bool atEnd() {
    if (file_ == nullptr) return bytes_.empty();
    return std::fgetc(file_) == EOF && !std::ferror(file_);
  }

 private:
  std::FILE* file_;
  std::string_view bytes_;
};

std::unique_ptr<DictionaryIndex> readFrom(Source& in, const IndexCacheKey& key, std::int32_t newest,
                                          AreaSource* areas) {
  std::array<std::uint8_t, kHeaderSize> header;
  if (!in.take(header.data(), header.size())) return nullptr;
  if (std::memcmp(header.data(), kIndexCacheMagic.data(), kIndexCacheMagic.size()) != 0) return nullptr;
  const std::uint8_t* field = header.data() + kIndexCacheMagic.size();
  const IndexCacheKey made{getLittle(field, 8), getLittle(field + 8, 8)};
  const auto indexed = static_cast<std::int32_t>(static_cast<std::uint32_t>(getLittle(field + 16, 4)));
  const std::uint64_t count = getLittle(field + 20, 4);
  if (made != key || indexed != newest || count == 0 || count > kMostNodes) return nullptr;
  // A count the file cannot hold is not given the memory it names.
  if (!in.mayHold(count * kRecordSize + 8)) return nullptr;
  ContentHash hash;
  hash.add(header.data(), header.size());

  // The nodes are read straight into their place: on a little-endian
  // machine the file's layout is the records' own; elsewhere each is
  // decoded where it lies.
  const auto records = static_cast<std::size_t>(count);
  auto area = zeroedArea<DictionaryIndex::Record>(records, areas);
  auto* raw = reinterpret_cast<std::uint8_t*>(area.get());
  const std::size_t rawSize = records * kRecordSize;
  if (!in.take(raw, rawSize)) return nullptr;
  hash.add(raw, rawSize);
  if constexpr (std::endian::native != std::endian::little) {
    for (std::size_t i = 0; i < records; ++i) {
      std::array<std::uint8_t, kRecordSize> at;
      std::memcpy(at.data(), raw + i * kRecordSize, kRecordSize);
      DictionaryIndex::Record record;
      record.firstChild = static_cast<std::uint32_t>(getLittle(at.data(), 4));
      record.newest = static_cast<std::int32_t>(static_cast<std::uint32_t>(getLittle(at.data() + 4, 4)));
      record.childCount = static_cast<std::uint16_t>(getLittle(at.data() + 8, 2));
      record.byte = at[10];
      record.spare = at[11];
      area[i] = record;
    }
  }
  std::array<std::uint8_t, 8> end;
  if (!in.take(end.data(), end.size()) || getLittle(end.data(), 8) != hash.value() || !in.atEnd()) return nullptr;
  return DictionaryIndex::fromRecords(std::move(area), records, newest);
}

}  // namespace

// Blocks of four words, each read in the machine's order (a cache carried
// to a machine of the other order does not match and is rebuilt there),
// each multiplied into a lane of its own; the tail, padded with zeros, and
// the length settle the end.
void ContentHash::mix(const std::uint8_t* block) {
  for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
    std::uint64_t word;
    std::memcpy(&word, block + 8 * lane, 8);
    std::uint64_t state = lanes_[lane] ^ (word * 0x9E3779B97F4A7C15ull);
    lanes_[lane] = ((state << 29) | (state >> 35)) * 0xBF58476D1CE4E5B9ull;
  }
}

void ContentHash::add(const std::uint8_t* bytes, std::size_t length) {
  if (length == 0) return;
  length_ += length;
  if (pendingBytes_ != 0) {
    const std::size_t taken = std::min(length, kBlock - pendingBytes_);
    std::memcpy(pending_.data() + pendingBytes_, bytes, taken);
    pendingBytes_ += taken;
    bytes += taken;
    length -= taken;
    if (pendingBytes_ < kBlock) return;
    mix(pending_.data());
    pendingBytes_ = 0;
  }
  for (; length >= kBlock; bytes += kBlock, length -= kBlock) mix(bytes);
  std::memcpy(pending_.data(), bytes, length);
  pendingBytes_ = length;
}

std::uint64_t ContentHash::value() const {
  ContentHash last = *this;
  std::fill(last.pending_.begin() + static_cast<std::ptrdiff_t>(last.pendingBytes_), last.pending_.end(), 0);
  last.mix(last.pending_.data());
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

IndexCacheKey indexCacheKey(std::string_view dictionaryText) {
  ContentHash hash;
  hash.add(dictionaryText);
  return {dictionaryText.size(), hash.value()};
}

bool writeIndexCache(const DictionaryIndex& index, const IndexCacheKey& key, text::ByteSink& sink) {
  const std::span<const DictionaryIndex::Record> records = index.records();
  ContentHash hash;
  std::vector<std::uint8_t> block(kHeaderSize);
  std::memcpy(block.data(), kIndexCacheMagic.data(), kIndexCacheMagic.size());
  std::uint8_t* field = block.data() + kIndexCacheMagic.size();
  putLittle(field, key.size, 8);
  putLittle(field + 8, key.hash, 8);
  putLittle(field + 16, static_cast<std::uint32_t>(index.newest()), 4);
  putLittle(field + 20, records.size(), 4);
  bool complete = true;
  const auto flush = [&] {
    hash.add(block.data(), block.size());
    complete = sink.write(block.data(), block.size()) && complete;
    block.clear();
  };
  flush();
  if constexpr (std::endian::native == std::endian::little) {
    // The records are the file's layout as they are.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(records.data());
    hash.add(raw, records.size() * kRecordSize);
    complete = sink.write(raw, records.size() * kRecordSize) && complete;
  } else {
    constexpr std::size_t kBlockRecords = 4096;
    block.reserve(kBlockRecords * kRecordSize);
    for (std::size_t at = 0; at < records.size(); ++at) {
      block.resize(block.size() + kRecordSize);
      encode(records[at], block.data() + block.size() - kRecordSize);
      if (block.size() == kBlockRecords * kRecordSize) flush();
    }
    if (!block.empty()) flush();
  }
  std::array<std::uint8_t, 8> end;
  putLittle(end.data(), hash.value(), 8);
  return sink.write(end.data(), end.size()) && complete;
}

std::unique_ptr<DictionaryIndex> readIndexCache(std::FILE* file, const IndexCacheKey& key, std::int32_t newest,
                                                AreaSource* areas) {
  if (file == nullptr) return nullptr;
  Source in(file);
  return readFrom(in, key, newest, areas);
}

std::unique_ptr<DictionaryIndex> readIndexCache(std::string_view bytes, const IndexCacheKey& key, std::int32_t newest,
                                                AreaSource* areas) {
  Source in(bytes);
  return readFrom(in, key, newest, areas);
}

}  // namespace kanaro::store
