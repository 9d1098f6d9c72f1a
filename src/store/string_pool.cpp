/*
 * Allocates the pool's bytes and measures a stored string by searching for its zero byte, no
 * further than the storage's end.
 */
#include "store/string_pool.h"

#include <cstring>
#include <new>

namespace kanaro::store {

StringPool::StringPool(AreaSource* areas) : storage_(zeroedArea<std::uint8_t>(kStorage + kReadPast, areas)) {}

std::string_view StringPool::stringAt(std::size_t offset) const {
  // Text beyond the storage has its offset clamped to kStorage, so it reads as empty.
  if (offset >= kStorage) return {};
  const auto* start = storage_.get() + offset;
  const std::size_t room = kStorage - offset;
  const void* zero = std::memchr(start, 0, room);
  // With no zero found, as when the terminator was dropped, the string takes all the room left.
  const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - start) : room;
  return {reinterpret_cast<const char*>(start), length};
}

}  // namespace kanaro::store
