#include "store/index_cache.h"

#include <array>
#include <cstring>
#include <vector>

#include "store/string_pool.h"

namespace kanaro::store {
namespace {

constexpr std::size_t kHeaderSize = kIndexCacheMagic.size() + 8 + 8 + 4 + 4;
constexpr std::size_t kRecordSize = 12;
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

void encode(const DictionaryIndex::Record& record, std::uint8_t* at) {
  putLittle(at, record.firstChild, 4);
  putLittle(at + 4, static_cast<std::uint32_t>(record.newest), 4);
  putLittle(at + 8, record.childCount, 2);
  at[10] = record.byte;
  at[11] = 0;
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
  bool atEnd() {
    if (file_ == nullptr) return bytes_.empty();
    return std::fgetc(file_) == EOF && !std::ferror(file_);
  }

 private:
  std::FILE* file_;
  std::string_view bytes_;
};

std::unique_ptr<DictionaryIndex> readFrom(Source& in, const IndexCacheKey& key, std::int32_t newest) {
  std::array<std::uint8_t, kHeaderSize> header;
  if (!in.take(header.data(), header.size())) return nullptr;
  if (std::memcmp(header.data(), kIndexCacheMagic.data(), kIndexCacheMagic.size()) != 0) return nullptr;
  const std::uint8_t* field = header.data() + kIndexCacheMagic.size();
  const IndexCacheKey made{getLittle(field, 8), getLittle(field + 8, 8)};
  const auto indexed = static_cast<std::int32_t>(static_cast<std::uint32_t>(getLittle(field + 16, 4)));
  const std::uint64_t count = getLittle(field + 20, 4);
  if (made != key || indexed != newest || count == 0 || count > kMostNodes) return nullptr;
  ContentHash hash;
  hash.add(header.data(), header.size());

  std::vector<DictionaryIndex::Record> records;
  records.reserve(static_cast<std::size_t>(count));
  constexpr std::size_t kBlockRecords = 4096;
  std::vector<std::uint8_t> block(kBlockRecords * kRecordSize);
  for (std::uint64_t left = count; left > 0;) {
    const auto now = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockRecords));
    if (!in.take(block.data(), now * kRecordSize)) return nullptr;
    hash.add(block.data(), now * kRecordSize);
    for (std::size_t i = 0; i < now; ++i) {
      const std::uint8_t* at = block.data() + i * kRecordSize;
      if (at[11] != 0) return nullptr;
      DictionaryIndex::Record record;
      record.firstChild = static_cast<std::uint32_t>(getLittle(at, 4));
      record.newest = static_cast<std::int32_t>(static_cast<std::uint32_t>(getLittle(at + 4, 4)));
      record.childCount = static_cast<std::uint16_t>(getLittle(at + 8, 2));
      record.byte = at[10];
      records.push_back(record);
    }
    left -= now;
  }
  std::array<std::uint8_t, 8> end;
  if (!in.take(end.data(), end.size()) || getLittle(end.data(), 8) != hash.value() || !in.atEnd()) return nullptr;
  return DictionaryIndex::fromRecords(std::move(records), newest);
}

}  // namespace

// Eight bytes at a time, read in the machine's order (a cache carried to
// a machine of the other order does not match and is rebuilt there), each
// word multiplied in; the length and a final mix settle the tail.
void ContentHash::mix(std::uint64_t word) {
  state_ ^= word * 0x9E3779B97F4A7C15ull;
  state_ = ((state_ << 29) | (state_ >> 35)) * 0xBF58476D1CE4E5B9ull;
}

void ContentHash::add(const std::uint8_t* bytes, std::size_t length) {
  length_ += length;
  while (pendingBytes_ != 0 && length != 0) {
    pending_ |= std::uint64_t{*bytes++} << (8 * pendingBytes_);
    --length;
    if (++pendingBytes_ == 8) {
      mix(pending_);
      pending_ = 0;
      pendingBytes_ = 0;
    }
  }
  for (; length >= 8; bytes += 8, length -= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    mix(word);
  }
  for (std::size_t i = 0; i < length; ++i) pending_ |= std::uint64_t{bytes[i]} << (8 * pendingBytes_++);
}

std::uint64_t ContentHash::value() const {
  ContentHash last = *this;
  last.mix(last.pending_);
  last.mix(last.length_);
  std::uint64_t h = last.state_;
  h ^= h >> 31;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 29;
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
  constexpr std::size_t kBlockRecords = 4096;
  block.reserve(kBlockRecords * kRecordSize);
  for (std::size_t at = 0; at < records.size(); ++at) {
    block.resize(block.size() + kRecordSize);
    encode(records[at], block.data() + block.size() - kRecordSize);
    if (block.size() == kBlockRecords * kRecordSize) flush();
  }
  if (!block.empty()) flush();
  std::array<std::uint8_t, 8> end;
  putLittle(end.data(), hash.value(), 8);
  return sink.write(end.data(), end.size()) && complete;
}

std::unique_ptr<DictionaryIndex> readIndexCache(std::FILE* file, const IndexCacheKey& key, std::int32_t newest) {
  if (file == nullptr) return nullptr;
  Source in(file);
  return readFrom(in, key, newest);
}

std::unique_ptr<DictionaryIndex> readIndexCache(std::string_view bytes, const IndexCacheKey& key, std::int32_t newest) {
  Source in(bytes);
  return readFrom(in, key, newest);
}

}  // namespace kanaro::store
