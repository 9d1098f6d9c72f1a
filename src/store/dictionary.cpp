#include "store/dictionary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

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
  entry.reading = lastSpace + 1;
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
    RubyEntry split{start, start};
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

// The first CR or LF at or after `from`, or the end: the next of each is
// remembered, so that every byte is looked at once however the lines end.
class LineEnds {
 public:
  explicit LineEnds(std::string_view bytes) : bytes_(bytes), nextCr_(find('\r', 0)), nextLf_(find('\n', 0)) {}
  std::size_t from(std::size_t at) {
    if (nextCr_ < at) nextCr_ = find('\r', at);
    if (nextLf_ < at) nextLf_ = find('\n', at);
    return std::min(nextCr_, nextLf_);
  }

 private:
  std::size_t find(char c, std::size_t at) const {
    if (at >= bytes_.size()) return bytes_.size();
    const void* found = std::memchr(bytes_.data() + at, c, bytes_.size() - at);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data()) : bytes_.size();
  }
  std::string_view bytes_;
  std::size_t nextCr_;
  std::size_t nextLf_;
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

IndexCacheKey loadDictionary(RubyStore& store, std::FILE* file, text::Utf8Text* utf8) {
  // A code page 932 file that fits is read straight into the pool, where
  // its lines are then stored in place; the last one's zero byte needs
  // one byte more.
  StringPool& pool = store.pool();
  const std::span<std::uint8_t> unused = pool.unusedStorage();
  if (utf8 == nullptr && unused.size() > 1) {
    const std::size_t room = unused.size() - 1;
    const std::size_t filled = file ? std::fread(unused.data(), 1, room, file) : 0;
    if (filled < room) {
      const IndexCacheKey key = indexCacheKey(std::string_view(reinterpret_cast<const char*>(unused.data()), filled));
      loadHeldLines(store, unused.data(), filled);
      store.endDictionary();
      return key;
    }
    std::string text(reinterpret_cast<const char*>(unused.data()), filled);
    appendRest(file, text);
    loadDictionaryText(store, text);
    return indexCacheKey(text);
  }
  const std::string text = dictionaryText(file, utf8);
  loadDictionaryText(store, text);
  return indexCacheKey(text);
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
