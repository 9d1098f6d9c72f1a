// The large zeroed areas of the store, and where they come from.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

namespace kanaro::store {

// Where the store takes its large areas (the string pool, the entries,
// the nodes of a dictionary's index read from its cache) from. By default calloc: the system zeroes their pages when
// they are first touched, so a run pays for the part it uses rather than for all of it. A run that fills megabytes of
// them at once (from a dictionary) may give memory whose pages fault in fewer, larger steps.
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

}  // namespace kanaro::store
