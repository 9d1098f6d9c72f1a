// Work shared out over threads side by side.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace kanaro::text {

// Runs work(k) for k in [0, count) on up to `threads` threads, the calling
// one among them; rethrows the first exception any of them threw. When no
// further thread can be started, those there do all the work.
template <class Work>
void runSideBySide(std::size_t count, unsigned threads, Work&& work) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  auto worker = [&]() noexcept {
    for (std::size_t k; (k = next.fetch_add(1)) < count;) {
      if (failed.load()) return;
      try {
        work(k);
      } catch (...) {
        if (!failed.exchange(true)) failure = std::current_exception();
        return;
      }
    }
  };
  std::vector<std::thread> started;
  try {
    for (unsigned t = 1; t < threads && t < count; ++t) started.emplace_back(worker);
  } catch (const std::system_error&) {
    // Fewer threads than asked for; the work is the same.
  }
  worker();
  for (std::thread& thread : started) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kanaro::text
