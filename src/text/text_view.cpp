#include "text/text_view.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "text/side_by_side.h"

namespace kanaro::text {
namespace {

// The position of the first zero byte in [from, to) of `data`; `none` when
// there is none.
std::size_t searched(const std::uint8_t* data, std::size_t from, std::size_t to, std::size_t none) {
  const void* zero = std::memchr(data + from, 0, to - from);
  return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : none;
}

}  // namespace

std::size_t firstZeroByte(const std::uint8_t* data, std::size_t length, std::size_t slice) {
  constexpr unsigned kMostThreads = 4;
  const std::size_t slices = std::min<std::size_t>(kMostThreads, slice == 0 ? 1 : length / slice);
  if (slices < 2) return searched(data, 0, length, length);
  // Each slice's first zero byte, `length` where it has none: the least is
  // the text's.
  const std::size_t step = length / slices;
  std::array<std::size_t, kMostThreads> found;
  found.fill(length);
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  runSideBySide(slices, threads, [&](std::size_t k) {
    found[k] = searched(data, k * step, k + 1 == slices ? length : (k + 1) * step, length);
  });
  return *std::min_element(found.begin(), found.end());
}

}  // namespace kanaro::text
