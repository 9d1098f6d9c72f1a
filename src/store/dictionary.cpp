#include "store/dictionary.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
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

// The lines of `bytes`, each stored whole in one step and split where it
// lies, while the table has a free slot and the line fits well inside the
// pool; the rest, near those limits, byte by byte as loadLines does, which
// settles them. Both give the same table and pool.
void loadHeldLines(RubyStore& store, std::string_view bytes) {
  StringPool& pool = store.pool();
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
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
    store.beginEntry();
    pool.append(data + at, length);
    pool.captureByte(0);
    const std::uint8_t* line = data + at;
    std::size_t lastSpace = length;
    while (lastSpace > 0 && line[lastSpace - 1] != ' ') --lastSpace;
    if (lastSpace == 0) {
      store.dropLastEntry();
    } else {
      --lastSpace;
      std::size_t firstSpace = lastSpace;
      while (firstSpace > 0 && line[firstSpace - 1] == ' ') --firstSpace;
      pool.storeAt(start + firstSpace, 0);
      store.setCurrentReading(start + lastSpace + 1);
      store.keepEntry();
    }
    if (end == size) return;
    at = end + 1;
  }
}

}  // namespace

std::string dictionaryText(std::FILE* file, text::Utf8Text* utf8) {
  std::string bytes;
  std::size_t filled = 0;
  // A file that can tell its size is read in one go.
  std::size_t room = std::size_t{1} << 16;
  if (file != nullptr) {
    const long here = std::ftell(file);
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
      const long end = std::ftell(file);
      if (std::fseek(file, here, SEEK_SET) != 0) return {};
      if (end > here) room = static_cast<std::size_t>(end - here) + 1;
    }
  }
  bytes.resize(room);
  std::size_t count;
  while (file && (count = std::fread(bytes.data() + filled, 1, bytes.size() - filled, file)) > 0) {
    filled += count;
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
  }
  bytes.resize(filled);
  if (utf8 == nullptr) return bytes;
  std::string_view text = bytes;
  if (text.substr(0, text::kByteOrderMark.size()) == text::kByteOrderMark) {
    text.remove_prefix(text::kByteOrderMark.size());
  }
  return utf8->toCp932(text);
}

void loadDictionaryText(RubyStore& store, std::string_view text) {
  loadHeldLines(store, text);
  store.endDictionary();
}

void loadDictionaryByteByByte(RubyStore& store, std::string_view text) {
  ByteReader in(text);
  loadLines(store, in, false);
  store.endDictionary();
}

void loadDictionary(RubyStore& store, std::FILE* file, text::Utf8Text* utf8) {
  loadDictionaryText(store, dictionaryText(file, utf8));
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
