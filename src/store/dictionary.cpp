#include "store/dictionary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kanaro::store {
namespace {

constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;

// Reads bytes held in memory one at a time; past the end it gives EOF.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes)
      : held_(reinterpret_cast<const std::uint8_t*>(bytes.data())), size_(bytes.size()) {}
  int next() { return at_ < size_ ? held_[at_++] : EOF; }

 private:
  const std::uint8_t* held_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Splits the stored line that begins at `start` and ends before the zero
// byte at `end`. False when it holds no space.
bool splitLine(RubyStore& store, std::size_t start, std::size_t end, RubyEntry& entry) {
  StringPool& pool = store.pool();
  std::size_t lastSpace = end;
  while (lastSpace > start && pool.byteAt(lastSpace - 1) != ' ') --lastSpace;
  if (lastSpace == start) return false;
  --lastSpace;
  entry.reading = static_cast<PoolOffset>(lastSpace + 1);
  std::size_t firstSpace = lastSpace;
  while (firstSpace > start && pool.byteAt(firstSpace - 1) == ' ') --firstSpace;
  pool.storeAt(firstSpace, 0);
  return true;
}

// The lines of `in`, a byte at a time through the store, as far as its
// end. With `lineStart` its first byte begins a line (a zero byte there
// does not end the file).
void loadLines(RubyStore& store, ByteReader& in, bool lineStart) {
  int c = in.next();
  while (lineStart || c != 0) {
    lineStart = false;
    while (c == kCr || c == kLf) c = in.next();
    if (c == EOF) break;

    store.beginEntry();
    const std::size_t start = store.pool().position();
    while (c != kCr && c != kLf && c != EOF) {
      store.captureByte(static_cast<std::uint8_t>(c));
      c = in.next();
    }
    const std::size_t end = store.pool().position();
    store.captureByte(0);

    // A line stored beyond the pool's storage is never kept, so it is
    // not split either.
    RubyEntry split;
    if (end >= StringPool::kStorage || !splitLine(store, start, end, split)) {
      store.dropLastEntry();
    } else {
      store.setCurrentReading(split.reading);
      store.keepEntry();
    }
    if (c == EOF) break;
    c = in.next();
  }
}

// The first CR or LF at or after a position, or the end. The line ends of
// 64 bytes are found at once, as a mask, so that a file of short lines
// costs no call per line.
class LineEnds {
 public:
  explicit LineEnds(std::string_view bytes)
      : data_(reinterpret_cast<const std::uint8_t*>(bytes.data())), size_(bytes.size()) {}
  std::size_t from(std::size_t at) {
    while (at < size_) {
      const std::size_t block = at & ~(kBlock - 1);
      if (block != block_) load(block);
      const std::uint64_t ahead = mask_ >> (at - block);
      if (ahead != 0) return at + static_cast<std::size_t>(std::countr_zero(ahead));
      at = block + kBlock;
    }
    return size_;
  }

 private:
  static constexpr std::size_t kBlock = 64;
  // The mask of the block at `block`: bit i for a CR or LF at block + i.
  // The bytes of a block are read when it is first reached, and a line is
  // only moved once its end has been found, so the mask stays true.
  void load(std::size_t block) {
    block_ = block;
    const std::size_t count = std::min(kBlock, size_ - block);
    // The last block is read from a copy padded with zeros, never a line end.
    std::array<std::uint8_t, kBlock> padded;
    const std::uint8_t* bytes = data_ + block;
    if (count < kBlock) {
      padded.fill(0);
      std::memcpy(padded.data(), bytes, count);
      bytes = padded.data();
    }
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    for (std::size_t k = 0; k < kBlock; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
      const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
      mask |= std::uint64_t{static_cast<std::uint16_t>(found)} << k;
    }
#else
    for (std::size_t k = 0; k < kBlock; ++k) {
      if (bytes[k] == kCr || bytes[k] == kLf) mask |= std::uint64_t{1} << k;
    }
#endif
    mask_ = mask;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t block_ = SIZE_MAX;  // no block yet
  std::uint64_t mask_ = 0;
};

// Where the last space of the `length` bytes at `line` is; `length` when
// there is none. Eight bytes are looked at in one step where the machine
// keeps the last of them in the word's top byte.
std::size_t lastSpaceOf(const std::uint8_t* line, std::size_t length) {
  std::size_t end = length;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    for (; end >= 8; end -= 8) {
      std::uint64_t word;
      std::memcpy(&word, line + end - 8, 8);
      // A byte of `spaces` has its top bit set where the word holds ' ',
      // with no carry between bytes.
      const std::uint64_t zeroWhereSpace = word ^ 0x2020202020202020ull;
      const std::uint64_t spaces = ~(((zeroWhereSpace & kLow7) + kLow7) | zeroWhereSpace | kLow7);
      if (spaces != 0) return end - 8 + static_cast<std::size_t>((63 - std::countl_zero(spaces)) / 8);
    }
  }
  while (end > 0) {
    if (line[--end] == ' ') return end;
  }
  return length;
}

// The lines of the `size` bytes at `data`, each stored whole in one step
// and split, while the table has a free slot and the line fits well inside
// the pool; the rest, near those limits, byte by byte as loadLines does,
// which settles them. Both give the same table and pool. The bytes may lie
// in the pool itself, from its position on: each line is looked at before
// it is moved, and no line is ever stored beyond the bytes read so far.
void loadHeldLines(RubyStore& store, const std::uint8_t* data, std::size_t size) {
  StringPool& pool = store.pool();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LineEnds ends(bytes);
  std::size_t at = 0;
  while (!(at < size && data[at] == 0)) {
    while (at < size && (data[at] == kCr || data[at] == kLf)) ++at;
    if (at == size) return;
    const std::size_t end = ends.from(at);
    const std::size_t length = end - at;
    const std::size_t start = pool.position();
    if (store.newest() >= RubyStore::kLastSlot || start >= StringPool::kLimit ||
        length >= StringPool::kStorage - start) {
      ByteReader rest(bytes.substr(at));
      loadLines(store, rest, true);
      return;
    }
    const std::uint8_t* line = data + at;
    const std::size_t lastSpace = lastSpaceOf(line, length);
    // A line without a space is skipped: its bytes would be given back.
    if (lastSpace != length) {
      std::size_t firstSpace = lastSpace;
      while (firstSpace > 0 && line[firstSpace - 1] == ' ') --firstSpace;
      store.keepDictionaryLine(line, length, firstSpace, lastSpace + 1);
    }
    if (end == size) return;
    at = end + 1;
  }
}

// Appends the rest of the stream; a read error ends it like the end of
// the file.
void appendRest(std::FILE* file, std::string& bytes) {
  std::array<char, 1 << 16> block;
  std::size_t count;
  while (file && (count = std::fread(block.data(), 1, block.size(), file)) > 0) bytes.append(block.data(), count);
}

}  // namespace

std::string dictionaryText(std::FILE* file, text::Utf8Text* utf8) {
  std::string bytes;
  appendRest(file, bytes);
  if (utf8 == nullptr) return bytes;
  std::string_view text = bytes;
  if (text.substr(0, text::kByteOrderMark.size()) == text::kByteOrderMark) {
    text.remove_prefix(text::kByteOrderMark.size());
  }
  return utf8->toCp932(text);
}

void loadDictionaryText(RubyStore& store, std::string_view text) {
  loadHeldLines(store, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  store.endDictionary();
}

void loadDictionaryByteByByte(RubyStore& store, std::string_view text) {
  ByteReader in(text);
  loadLines(store, in, false);
  store.endDictionary();
}

DictionaryBytes readDictionaryBytes(RubyStore& store, std::FILE* file, text::Utf8Text* utf8) {
  // A code page 932 file that fits is read straight into the pool, where
  // its lines are then stored in place; the last one's zero byte needs
  // one byte more.
  DictionaryBytes bytes;
  const std::span<std::uint8_t> unused = store.pool().unusedStorage();
  if (utf8 == nullptr && unused.size() > 1) {
    const std::size_t room = unused.size() - 1;
    const std::size_t filled = file ? std::fread(unused.data(), 1, room, file) : 0;
    if (filled < room) {
      bytes.inPool = true;
      bytes.pooled = filled;
      bytes.key = indexCacheKey(std::string_view(reinterpret_cast<const char*>(unused.data()), filled));
      return bytes;
    }
    bytes.held.assign(reinterpret_cast<const char*>(unused.data()), filled);
    appendRest(file, bytes.held);
  } else {
    bytes.held = dictionaryText(file, utf8);
  }
  bytes.key = indexCacheKey(bytes.held);
  return bytes;
}

void loadDictionaryBytes(RubyStore& store, const DictionaryBytes& bytes) {
  if (bytes.inPool) {
    loadHeldLines(store, store.pool().unusedStorage().data(), bytes.pooled);
    store.endDictionary();
  } else {
    loadDictionaryText(store, bytes.held);
  }
}

std::optional<IndexCacheKey> dictionaryFileKey(std::FILE* file) {
  if (file == nullptr) return std::nullopt;
  const long start = std::ftell(file);
  if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) return std::nullopt;
  // Small enough to stay in the cache while it is hashed.
  std::array<std::uint8_t, 1 << 16> block;
  ContentHash hash;
  std::uint64_t size = 0;
  std::size_t count;
  while ((count = std::fread(block.data(), 1, block.size(), file)) > 0) {
    hash.add(block.data(), count);
    size += count;
  }
  std::clearerr(file);
  // A stream that cannot be put back reads as ended.
  std::fseek(file, start, SEEK_SET);
  return IndexCacheKey{size, hash.value()};
}

IndexCacheKey loadDictionary(RubyStore& store, std::FILE* file, text::Utf8Text* utf8) {
  const DictionaryBytes bytes = readDictionaryBytes(store, file, utf8);
  loadDictionaryBytes(store, bytes);
  return bytes.key;
}

bool loadDictionary(RubyStore& store, const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  loadDictionary(store, file);
  std::fclose(file);
  return true;
}

ListFileResult writeListFile(const RubyStore& store, text::ByteSink& sink) {
  ListFileResult result;
  text::Output out(sink);
  for (std::int32_t i = 0; i <= store.newest(); ++i) {
    out.write(store.base(i));
    out.put(' ');
    out.write(store.reading(i));
    out.write("\r\n");
  }
  if (store.overflowed()) {
    out.write(kOverflowLine);
    out.put('\n');
    result.overflowReported = true;
  }
  result.complete = out.flush();
  return result;
}

ListFileResult writeListFile(const RubyStore& store, std::FILE* file) {
  text::FileSink sink(file);
  ListFileResult result = writeListFile(store, sink);
  if (std::fflush(file) != 0) result.complete = false;
  return result;
}

}  // namespace kanaro::store
