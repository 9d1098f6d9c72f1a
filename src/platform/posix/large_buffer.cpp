#include "platform/posix/large_buffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace kanaro::platform::posix {
namespace {

// The huge page size of x86-64 and of most arm64 kernels; on a system
// with another the region is only aligned to no purpose.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t mappedLength(std::size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* mapLargeBuffer(std::size_t size) {
  if (size == 0 || size > SIZE_MAX - 2 * kHugePage) return nullptr;
  // A region a huge page longer, trimmed to start on a huge page boundary:
  // only whole aligned huge pages can be given as huge pages.
  const std::size_t length = mappedLength(size);
  void* region = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(region);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned != start) munmap(region, aligned - start);
  const std::uintptr_t end = start + length + kHugePage;
  if (end != aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Where huge pages are off, or given only on request and this kernel
  // refuses, the region keeps small pages; it is the same memory.
  madvise(block, length, MADV_HUGEPAGE);
#endif
  return block;
}

void unmapLargeBuffer(void* block, std::size_t size) {
  if (block) munmap(block, mappedLength(size));
}

}  // namespace kanaro::platform::posix
