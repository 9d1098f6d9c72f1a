// Anonymous memory for a large buffer that is written once and read
// after: mapped from the system and, where the kernel has them, in huge
// pages, so that filling 20 MB takes ten page faults rather than 5,000.
#pragma once

#include <cstddef>

namespace kanaro::platform::posix {

// `size` bytes (zero-filled, read and write), or null when they cannot be
// mapped. Given back with unmapLargeBuffer and the same size.
void* mapLargeBuffer(std::size_t size);
void unmapLargeBuffer(void* block, std::size_t size);

}  // namespace kanaro::platform::posix
