// Standard input brought in whole without a copy where it can be: a
// regular file is mapped into memory, anything else read straight into one
// growing buffer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace kanaro::platform::posix {

class InputText {
 public:
  InputText() = default;
  ~InputText();
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;

  // Where the bytes of anything but a regular file end: at the first zero
  // byte (a text), or at the end alone, zero bytes and all (binary data).
  enum class Ends { atZeroByte, atEnd };

  // The bytes of `input` from its position on: a regular file's to its
  // end, anything else's up to its first zero byte or its end, which the
  // reading need not go past (with Ends::atEnd, to its end). The text ends
  // at its first zero byte, where the caller stops (a file's is not looked
  // for here, since the caller looks for it anyway). A regular file is
  // mapped and its pages brought in as they are read, by whichever threads
  // read them. Nothing when reading fails, and std::bad_alloc when there is
  // no memory for it. Valid while this object lives. A mapped file that is
  // cut shorter while the run reads it reads as zero bytes from the page
  // where it was cut, so the text ends there rather than the program with
  // a bus error.
  std::optional<std::span<const std::uint8_t>> read(std::FILE* input, Ends ends = Ends::atZeroByte);

  // Unmaps or frees the text; what read gave is no longer valid.
  void release();

  // Gives back the memory of the whole pages in `part` (of what read gave),
  // which are read no more: a mapped page is read from the file again, a
  // read one as zero bytes, should anything read it after all.
  void releasePart(std::span<const std::uint8_t> part);

  // True when the text is mapped, not read.
  bool mapped() const { return mapping_ != nullptr; }

 private:
  bool map(int fd, off_t from, off_t to);
  bool readAll(std::FILE* input, std::size_t expected, Ends ends);

  void* mapping_ = nullptr;
  std::size_t guard_ = 0;  // the slot of the mapping's guard
  std::size_t mappingLength_ = 0;
  const std::uint8_t* mappedText_ = nullptr;
  std::size_t mappedLength_ = 0;
  std::uint8_t* buffer_ = nullptr;
  std::size_t bufferLength_ = 0;
};

}  // namespace kanaro::platform::posix
