// Read-only access to the input text by byte position.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/chars.h"

namespace kanaro::text {

// A byte position in the input text. Signed, because look-behind tests name
// positions such as p-2 that may lie before the first byte.
using Pos = std::ptrdiff_t;

// The least bytes a thread of firstZeroByte searches.
inline constexpr std::size_t kZeroSearchSlice = std::size_t{4} << 20;

// The position of the first zero byte among the `length` bytes at `data`;
// `length` when there is none. A text of two slices or more is searched in
// slices side by side, on up to four threads: a mapped file's pages are
// then brought in by all of them at once.
std::size_t firstZeroByte(const std::uint8_t* data, std::size_t length, std::size_t slice = kZeroSearchSlice);

// The input text: the bytes up to the first zero byte or the end of the
// buffer, whichever comes first. Every position outside the text reads as
// the zero byte, so tests that look before the first byte see zeros and
// nothing after the end of the text is ever read.
class TextView {
 public:
  TextView() = default;
  TextView(const std::uint8_t* data, std::size_t length) : data_(data), size_(firstZeroByte(data, length)) {}
  explicit TextView(std::string_view bytes)
      : TextView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}

  // The same view of bytes the caller knows to hold no zero byte, made
  // without searching them for one (a converted text of megabytes).
  static TextView withoutZeroByte(std::string_view bytes) noexcept {
    TextView view;
    view.data_ = reinterpret_cast<const std::uint8_t*>(bytes.data());
    view.size_ = bytes.size();
    return view;
  }

  // The byte at i; zero before the first byte and from the end on.
  std::uint8_t at(Pos i) const noexcept { return static_cast<std::size_t>(i) < size_ ? data_[i] : 0; }

  // The position of the terminating zero byte.
  Pos size() const noexcept { return static_cast<Pos>(size_); }

  // The text's first byte; size() bytes from here are the text. For loops
  // that have checked their bounds themselves.
  const std::uint8_t* data() const noexcept { return data_; }

  // The text up to `end` (at most the whole text): the same bytes, read as
  // ending there. Example: "漢字" up to 2 reads as 漢.
  TextView upTo(Pos end) const noexcept {
    TextView prefix;
    prefix.data_ = data_;
    prefix.size_ = end <= 0 ? 0 : std::min(size_, static_cast<std::size_t>(end));
    return prefix;
  }

  // True when the bytes at i equal `bytes`; compares in order and stops at
  // the first difference.
  bool matches(Pos i, std::string_view bytes) const noexcept {
    // Within the text, one comparison (a few loads for a literal's length).
    if (i >= 0 && static_cast<std::size_t>(i) <= size_ && bytes.size() <= size_ - static_cast<std::size_t>(i)) {
      return std::memcmp(data_ + i, bytes.data(), bytes.size()) == 0;
    }
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      if (at(i + static_cast<Pos>(k)) != static_cast<std::uint8_t>(bytes[k])) return false;
    }
    return true;
  }

  // True when the two bytes at i are b1 b2.
  bool isPair(Pos i, std::uint8_t b1, std::uint8_t b2) const noexcept { return at(i) == b1 && at(i + 1) == b2; }
  // True when the two bytes at i are the character c.
  bool isPair(Pos i, Char c) const noexcept { return isPair(i, c.lead, c.trail); }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kanaro::text
