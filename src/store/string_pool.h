// The byte area that holds the text of every ruby entry, one entry after
// the other. Entries are built in place, byte by byte, and given up by
// moving the position back; nothing is allocated after construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>

namespace kanaro::store {

using PoolOffset = std::size_t;

// Where the store takes its large areas (the string pool, the entries)
// from. By default calloc: the system zeroes their pages when they are
// first touched, so a run pays for the part it uses rather than for all of
// it. A run that fills megabytes of them at once (from a dictionary) may
// give memory whose pages fault in fewer, larger steps.
class AreaSource {
 public:
  virtual ~AreaSource() = default;
  // An area of `size` zero bytes, or null for calloc's.
  virtual void* allocate(std::size_t size) = 0;
  // Gives back an area allocate gave.
  virtual void release(void* area, std::size_t size) noexcept = 0;
};

// Releases an area where it came from.
struct AreaRelease {
  AreaSource* source = nullptr;  // null: calloc
  std::size_t size = 0;
  void operator()(void* area) const noexcept {
    if (source) {
      source->release(area, size);
    } else {
      std::free(area);
    }
  }
};

// An area of `count` zeroed T from `source`, else from calloc;
// std::bad_alloc when neither has the memory.
template <class T>
std::unique_ptr<T[], AreaRelease> zeroedArea(std::size_t count, AreaSource* source) {
  const std::size_t size = count * sizeof(T);
  if (source) {
    if (void* area = source->allocate(size)) {
      return std::unique_ptr<T[], AreaRelease>(static_cast<T*>(area), AreaRelease{source, size});
    }
  }
  void* area = std::calloc(count, sizeof(T));
  if (!area) throw std::bad_alloc();
  return std::unique_ptr<T[], AreaRelease>(static_cast<T*>(area), AreaRelease{});
}

class StringPool {
 public:
  static constexpr std::size_t kStorage = 7'048'512;
  // No entry begins beyond this byte; the 512 bytes behind it are the
  // margin for an entry that begins just below it.
  static constexpr std::size_t kLimit = 7'048'000;

  // The storage from `areas`, else from calloc.
  explicit StringPool(AreaSource* areas = nullptr);

  // The next byte to be written. It may lie beyond the storage: bytes that
  // would pass its end are dropped but still counted, so that offsets stay
  // consistent.
  std::size_t position() const { return position_; }
  void setPosition(std::size_t position) { position_ = position; }

  // Stores b at the position and advances it; a byte beyond the end of the
  // storage is dropped and remembered (droppedBytes).
  void captureByte(std::uint8_t b) {
    if (position_ < kStorage) {
      storage_[position_] = b;
    } else {
      dropped_ = true;
    }
    ++position_;
  }

  // captureByte for each of the `length` bytes at `data`, in one copy. The
  // bytes may lie in the storage itself (a load fills unusedStorage first).
  void captureBytes(const std::uint8_t* data, std::size_t length) {
    const std::size_t room = position_ < kStorage ? kStorage - position_ : 0;
    const std::size_t kept = length < room ? length : room;
    if (kept != 0) std::memmove(storage_.get() + position_, data, kept);
    if (kept < length) dropped_ = true;
    position_ += length;
  }

  // The storage from the position on, which a load may fill with bytes it
  // then stores from there (see captureBytes); empty beyond the storage.
  std::span<std::uint8_t> unusedStorage() {
    return position_ < kStorage ? std::span<std::uint8_t>(storage_.get() + position_, kStorage - position_)
                                : std::span<std::uint8_t>();
  }

  // Overwrites an already stored byte (the dictionary's base terminator).
  void storeAt(std::size_t offset, std::uint8_t b) {
    if (offset < kStorage) storage_[offset] = b;
  }
  std::uint8_t byteAt(std::size_t offset) const { return offset < kStorage ? storage_[offset] : 0; }

  // The zero-terminated string at offset; it stops at the end of the storage.
  std::string_view stringAt(std::size_t offset) const;
  // The `length` bytes at offset, as stringAt gave them before: no search
  // for the zero byte. REQUIRES: offset + length within the storage.
  std::string_view knownAt(std::size_t offset, std::size_t length) const {
    return {reinterpret_cast<const char*>(storage_.get() + offset), length};
  }

  // True once a byte was dropped at the end of the storage.
  bool droppedBytes() const { return dropped_; }

 private:
  std::unique_ptr<std::uint8_t[], AreaRelease> storage_;
  std::size_t position_ = 0;
  bool dropped_ = false;
};

}  // namespace kanaro::store
