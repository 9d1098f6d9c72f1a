// The output of a conversion: bytes appended exactly as decided, buffered
// so that writing one byte costs no system call.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "text/short_move.h"

namespace kanaro::text {

// Where the buffered bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends the bytes; false when not all of them could be written.
  virtual bool write(const std::uint8_t* data, std::size_t length) = 0;
};

// Collects the output in memory (tests, benchmarks).
class StringSink : public ByteSink {
 public:
  bool write(const std::uint8_t* data, std::size_t length) override {
    bytes.append(reinterpret_cast<const char*>(data), length);
    return true;
  }
  std::string bytes;
};

// Writes to an open C stream; the stream stays the caller's to close.
class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  bool write(const std::uint8_t* data, std::size_t length) override {
    return std::fwrite(data, 1, length, file_) == length;
  }

 private:
  std::FILE* file_;
};

class Output {
 public:
  explicit Output(ByteSink& sink) : sink_(sink) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { flush(); }

  void put(std::uint8_t b) {
    if (used_ == buffer_.size()) drain();
    buffer_[used_++] = b;
  }
  void write(const std::uint8_t* data, std::size_t length) {
    // Most writes are a few bytes: copied by fixed-size moves that may
    // overlap, rather than by a call to the library's copy.
    if (length <= 16 && buffer_.size() - used_ >= 16) {
      std::uint8_t* to = buffer_.data() + used_;
      if (length >= 8) {
        moveHeadAndTail<std::uint64_t>(to, data, length);
      } else if (length >= 4) {
        moveHeadAndTail<std::uint32_t>(to, data, length);
      } else if (length != 0) {
        to[0] = data[0];
        to[length / 2] = data[length / 2];
        to[length - 1] = data[length - 1];
      }
      used_ += length;
      return;
    }
    // Markup such as an annotation's tags: two moves of 16 bytes.
    if (length <= 32 && buffer_.size() - used_ >= 32) {
      moveHeadAndTail<SixteenBytes>(buffer_.data() + used_, data, length);
      used_ += length;
      return;
    }
    writeLong(data, length);
  }
  void write(std::string_view bytes) { write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); }
  // write, for bytes after which `readable` bytes from `data` on may be
  // read: a write of up to kShortMove bytes then moves kShortMove, so that
  // its length sets no branch the processor must guess.
  void write(const std::uint8_t* data, std::size_t length, std::size_t readable) {
    if (length <= kShortMove && readable >= kShortMove && buffer_.size() - used_ >= kShortMove) {
      std::memcpy(buffer_.data() + used_, data, kShortMove);
      used_ += length;
      return;
    }
    write(data, length);
  }

  // Where `length` bytes may be written at once, for a writer that puts
  // several pieces in a row with moves that may pass their ends; nullptr
  // when the buffer has less room. advanceTo then counts the bytes up to
  // `end`, which the writer has filled.
  std::uint8_t* spaceFor(std::size_t length) {
    return buffer_.size() - used_ >= length ? buffer_.data() + used_ : nullptr;
  }
  void advanceTo(const std::uint8_t* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

  // Writes `length` bytes after those buffered, handing them to the sink as
  // they stand rather than copying them into the buffer.
  void writeThrough(const std::uint8_t* data, std::size_t length) {
    drain();
    if (length != 0 && !sink_.write(data, length)) failed_ = true;
  }

  // Hands everything buffered to the sink. False once any write has failed.
  bool flush() {
    drain();
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  // A write that the short copy does not serve, through the buffer.
  [[gnu::noinline]] void writeLong(const std::uint8_t* data, std::size_t length) {
    while (length != 0) {
      if (used_ == buffer_.size()) drain();
      const std::size_t n = std::min(length, buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, data, n);
      used_ += n;
      data += n;
      length -= n;
    }
  }

  // The buffer is emptied before the sink is called, so that a sink that
  // throws is never handed the same bytes again by the destructor.
  void drain() {
    const std::size_t used = used_;
    used_ = 0;
    if (used != 0 && !sink_.write(buffer_.data(), used)) failed_ = true;
  }

  ByteSink& sink_;
  std::array<std::uint8_t, 1 << 16> buffer_{};
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace kanaro::text
