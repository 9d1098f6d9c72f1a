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

#include "store/areas.h"
#include "text/short_move.h"

namespace kanaro::store {

// Where an entry's text lies in the pool: within its storage, or the end of
// the storage for text that lies beyond it.
using PoolOffset = std::uint32_t;

class StringPool {
 public:
  static constexpr std::size_t kStorage = 7'048'512;
  // No entry begins beyond this byte; the 512 bytes behind it are the
  // margin for an entry that begins just below it.
  static constexpr std::size_t kLimit = 7'048'000;
  // Zero bytes after the storage, never stored to: the first kReadPast
  // bytes from any place in the storage may be read at once (see
  // text::Output::write), whatever the string there holds.
  static constexpr std::size_t kReadPast = 32;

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
  // bytes may lie in the storage itself (a load fills unusedStorage first),
  // and already where they are stored, which copies nothing.
  void captureBytes(const std::uint8_t* data, std::size_t length) {
    const std::size_t room = position_ < kStorage ? kStorage - position_ : 0;
    const std::size_t kept = length < room ? length : room;
    if (kept != 0 && data != storage_.get() + position_) {
      if (kept <= text::kShortMove) {
        text::moveShort(storage_.get() + position_, data, kept);
      } else {
        std::memmove(storage_.get() + position_, data, kept);
      }
    }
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
