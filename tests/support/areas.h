// An area source for the store's tests: it records the areas it gives
// (zeroed, from the heap) and takes back, or gives none, so that the
// store takes calloc's.
#pragma once

#include <cstddef>
#include <vector>

#include "store/areas.h"

namespace kanaro::testing {

class RecordingAreas : public store::AreaSource {
 public:
  explicit RecordingAreas(bool gives = true) : gives_(gives) {}
  void* allocate(std::size_t size) override;
  void release(void* area, std::size_t size) noexcept override;

  std::vector<std::size_t> asked;
  std::vector<std::size_t> released;

 private:
  bool gives_;
};

}  // namespace kanaro::testing
