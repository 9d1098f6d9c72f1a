// Numbers as a cache file lays them out: little-endian, in `bytes` bytes
// (at most 8).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kanaro::store {

inline void putLittle(std::uint8_t* at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// On a little-endian machine one load, where `bytes` is known when it is
// compiled.
inline std::uint64_t getLittle(const std::uint8_t* at, std::size_t bytes) {
  std::uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, at, bytes);
  } else {
    for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | at[i];
  }
  return value;
}

}  // namespace kanaro::store
