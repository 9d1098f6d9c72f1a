/*
 * Records area sizes asked for and released, backed by the C heap.
 */
#include "support/areas.h"

#include <cstdlib>

namespace kanaro::testing {

void* RecordingAreas::allocate(std::size_t size) {
  asked.push_back(size);
  // A refused request returns null but stays in asked.
  return gives_ ? std::calloc(size, 1) : nullptr;
}

void RecordingAreas::release(void* area, std::size_t size) noexcept {
  released.push_back(size);
  std::free(area);
}

}  // namespace kanaro::testing
