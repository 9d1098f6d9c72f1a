#include "platform/posix/input.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kanaro::platform::posix {
namespace {

// The mappings a bus error may come from: a file cut shorter after it was
// mapped. A slot is held while an InputText holds a mapping (its end is
// not zero); a mapping beyond the slots is not made. A slot's range is
// empty (its start past any end) except while its mapping is there, so a
// handler that runs meanwhile never takes another fault for its own.
struct Guard {
  std::atomic<std::uintptr_t> start{UINTPTR_MAX};
  std::atomic<std::uintptr_t> end{0};
};
constexpr std::size_t kGuards = 4;
Guard guards[kGuards];
std::atomic<bool> handlerInstalled{false};
struct sigaction previousAction;

// A bus error inside the guarded mapping: the pages from the faulting one
// to its end become zero pages, and the read is made again. Any other bus
// error gets the action there was before.
void onBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (const Guard& guard : guards) {
    const std::uintptr_t start = guard.start.load();
    const std::uintptr_t end = guard.end.load();
    if (address < start || address >= end) continue;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = address & ~(page - 1);
    if (mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      return;
    }
    break;
  }
  if (previousAction.sa_flags & SA_SIGINFO) {
    if (previousAction.sa_sigaction) return previousAction.sa_sigaction(signal, info, context);
  } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    return previousAction.sa_handler(signal);
  }
  // The default: the fault comes again on return and ends the program.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
}

bool installHandler() {
  if (handlerInstalled.load()) return true;
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGBUS, &action, &previousAction) != 0) return false;
  handlerInstalled.store(true);
  return true;
}

}  // namespace

InputText::~InputText() { release(); }

void InputText::release() {
  if (mapping_) {
    munmap(mapping_, mappingLength_);
    guards[guard_].start.store(UINTPTR_MAX);
    guards[guard_].end.store(0);
  }
  std::free(buffer_);
  mapping_ = nullptr;
  mappingLength_ = 0;
  mappedText_ = nullptr;
  mappedLength_ = 0;
  buffer_ = nullptr;
  bufferLength_ = 0;
}

void InputText::releasePart(std::span<const std::uint8_t> part) {
  const std::uint8_t* text = mapping_ ? mappedText_ : buffer_;
  const std::size_t length = mapping_ ? mappedLength_ : bufferLength_;
  if (!text || part.data() < text || part.size() > length ||
      static_cast<std::size_t>(part.data() - text) > length - part.size()) {
    return;
  }
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto from = (reinterpret_cast<std::uintptr_t>(part.data()) + page - 1) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(part.data()) + part.size()) & ~(page - 1);
  if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

bool InputText::map(int fd, off_t from, off_t to) {
  if (!installHandler()) return false;
  // A free slot is taken by marking its end; with none, the file is read.
  std::size_t slot = 0;
  std::uintptr_t free = 0;
  while (slot < kGuards && !guards[slot].end.compare_exchange_strong(free, 1)) {
    free = 0;
    ++slot;
  }
  if (slot == kGuards) return false;
  const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
  const off_t start = from - from % page;
  const auto length = static_cast<std::size_t>(to - start);
  void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, start);
  if (mapping == MAP_FAILED) {
    guards[slot].end.store(0);
    return false;
  }
  mapping_ = mapping;
  mappingLength_ = length;
  guard_ = slot;
  const auto first = reinterpret_cast<std::uintptr_t>(mapping);
  // The end is set before the start, so that the range is never wider
  // than the mapping.
  guards[slot].end.store(first + (length + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) *
                                     static_cast<std::size_t>(page));
  guards[slot].start.store(first);
  mappedText_ = static_cast<const std::uint8_t*>(mapping) + (from - start);
  mappedLength_ = static_cast<std::size_t>(to - from);
  return true;
}

bool InputText::readAll(std::FILE* input, std::size_t expected, Ends ends) {
  // Room for the whole of a file whose size is known (and one byte more,
  // to see its end in the same read), else blocks that double.
  std::size_t capacity = expected > 0 ? expected + 1 : std::size_t{1} << 16;
  std::size_t length = 0;
  // Memory that runs out ends the run as it would anywhere else.
  std::uint8_t* buffer = static_cast<std::uint8_t*>(std::malloc(capacity));
  if (!buffer) throw std::bad_alloc();
  while (true) {
    if (length == capacity) {
      capacity *= 2;
      auto* grown = static_cast<std::uint8_t*>(std::realloc(buffer, capacity));
      if (!grown) {
        std::free(buffer);
        throw std::bad_alloc();
      }
      buffer = grown;
    }
    const std::size_t count = std::fread(buffer + length, 1, capacity - length, input);
    if (count == 0) break;
    // The text ends at its first zero byte; what follows is not read.
    if (const void* zero = ends == Ends::atZeroByte ? std::memchr(buffer + length, 0, count) : nullptr) {
      length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - buffer);
      break;
    }
    length += count;
  }
  buffer_ = buffer;
  bufferLength_ = length;
  return !std::ferror(input);
}

std::optional<std::span<const std::uint8_t>> InputText::read(std::FILE* input, Ends ends) {
  const int fd = fileno(input);
  struct stat status;
  std::size_t expected = 0;
  if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t at = ftello(input);
    if (at >= 0 && status.st_size > at) {
      if (map(fd, at, status.st_size)) return std::span<const std::uint8_t>(mappedText_, mappedLength_);
      expected = static_cast<std::size_t>(status.st_size - at);
    }
  }
  if (!readAll(input, expected, ends)) return std::nullopt;
  return std::span<const std::uint8_t>(buffer_, bufferLength_);
}

}  // namespace kanaro::platform::posix
