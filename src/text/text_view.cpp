#include "text/text_view.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "text/side_by_side.h"

namespace kanaro::text {
namespace {

std::size_t searched(const std::uint8_t* data, std::size_t from, std::size_t to) {
  const void* zero = std::memchr(data + from, 0, to - from);
  return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : to;
}

}  // namespace

std::size_t firstZeroByte(const std::uint8_t* data, std::size_t length, std::size_t slice) {
  constexpr unsigned kMostThreads = 4;
  const std::size_t slices = std::min<std::size_t>(kMostThreads, slice == 0 ? 1 : length / slice);
  if (slices < 2) return searched(data, 0, length);
  // Each slice's first zero byte, or the slice's end; the first of them is
  // the text's.
  const std::size_t step = length / slices;
  std::array<std::size_t, kMostThreads> found{};
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  runSideBySide(slices, threads, [&](std::size_t k) {
    const std::size_t to = k + 1 == slices ? length : (k + 1) * step;
    found[k] = searched(data, k * step, to);
  });
  for (std::size_t k = 0; k < slices; ++k) {
    const std::size_t to = k + 1 == slices ? length : (k + 1) * step;
    if (found[k] != to) return found[k];
  }
  return length;
}

}  // namespace kanaro::text
