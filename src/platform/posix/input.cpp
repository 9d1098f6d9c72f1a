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

// The mapping a bus error may come from: a file cut shorter after it was
// mapped. One at a time; set while an InputText holds a mapping.
std::atomic<std::uintptr_t> guardedStart{0};
std::atomic<std::uintptr_t> guardedEnd{0};
std::atomic<bool> handlerInstalled{false};
struct sigaction previousAction;

// A bus error inside the guarded mapping: the pages from the faulting one
// to its end become zero pages, and the read is made again. Any other bus
// error gets the action there was before.
void onBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::uintptr_t start = guardedStart.load();
  const std::uintptr_t end = guardedEnd.load();
  if (address >= start && address < end) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = address & ~(page - 1);
    if (mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      return;
    }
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
    guardedStart.store(0);
    guardedEnd.store(0);
    munmap(mapping_, mappingLength_);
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

bool InputText::map(int fd, off_t from, off_t to, Mapping how) {
  // Another mapping is guarded already: this one is read instead.
  if (guardedEnd.load() != 0 || !installHandler()) return false;
  const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
  const off_t start = from - from % page;
  const auto length = static_cast<std::size_t>(to - start);
  void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | (how == Mapping::whole ? MAP_POPULATE : 0), fd, start);
  if (mapping == MAP_FAILED) return false;
  mapping_ = mapping;
  mappingLength_ = length;
  const auto first = reinterpret_cast<std::uintptr_t>(mapping);
  guardedStart.store(first);
  guardedEnd.store(first + (length + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) *
                               static_cast<std::size_t>(page));
  mappedText_ = static_cast<const std::uint8_t*>(mapping) + (from - start);
  mappedLength_ = static_cast<std::size_t>(to - from);
  return true;
}

bool InputText::readAll(std::FILE* input, std::size_t expected) {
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
    if (const void* zero = std::memchr(buffer + length, 0, count)) {
      length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - buffer);
      break;
    }
    length += count;
  }
  buffer_ = buffer;
  bufferLength_ = length;
  return !std::ferror(input);
}

std::optional<std::span<const std::uint8_t>> InputText::read(std::FILE* input, Mapping mapping) {
  const int fd = fileno(input);
  struct stat status;
  std::size_t expected = 0;
  if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t at = ftello(input);
    if (at >= 0 && status.st_size > at) {
      if (map(fd, at, status.st_size, mapping)) return std::span<const std::uint8_t>(mappedText_, mappedLength_);
      expected = static_cast<std::size_t>(status.st_size - at);
    }
  }
  if (!readAll(input, expected)) return std::nullopt;
  return std::span<const std::uint8_t>(buffer_, bufferLength_);
}

}  // namespace kanaro::platform::posix
