#include "store/dictionary.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kanaro::store {
namespace {

constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;

// Reads a stream byte by byte through a block buffer, or bytes held in
// memory; a read error ends it like the end of the file.
class ByteReader {
 public:
  explicit ByteReader(std::FILE* file) : file_(file) {}
  explicit ByteReader(std::string_view bytes)
      : file_(nullptr), held_(reinterpret_cast<const std::uint8_t*>(bytes.data())), filled_(bytes.size()) {}
  int next() {
    if (at_ == filled_) {
      if (held_ != nullptr) return EOF;
      filled_ = file_ ? std::fread(block_.data(), 1, block_.size(), file_) : 0;
      at_ = 0;
      if (filled_ == 0) return EOF;
    }
    return held_ != nullptr ? held_[at_++] : block_[at_++];
  }

 private:
  std::FILE* file_;
  const std::uint8_t* held_ = nullptr;
  std::array<std::uint8_t, 1 << 16> block_{};
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

// All of a stream's bytes; a read error ends them like the end of the file.
std::string allBytes(std::FILE* file) {
  std::string bytes;
  std::array<char, 1 << 16> block;
  std::size_t count;
  while (file && (count = std::fread(block.data(), 1, block.size(), file)) > 0) bytes.append(block.data(), count);
  return bytes;
}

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

}  // namespace

namespace {

void loadLines(RubyStore& store, ByteReader& in) {
  int c = in.next();
  while (c != 0) {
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
  store.endDictionary();
}

}  // namespace

void loadDictionary(RubyStore& store, std::FILE* file, text::Utf8Text* utf8) {
  if (utf8 == nullptr) {
    ByteReader in(file);
    loadLines(store, in);
    return;
  }
  std::string_view bytes;
  const std::string whole = allBytes(file);
  bytes = whole;
  if (bytes.substr(0, text::kByteOrderMark.size()) == text::kByteOrderMark) {
    bytes.remove_prefix(text::kByteOrderMark.size());
  }
  const std::string cp932 = utf8->toCp932(bytes);
  ByteReader in(cp932);
  loadLines(store, in);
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
