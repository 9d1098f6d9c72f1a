// UTF-8 to code page 932 through iconv, shared by the clipboard reader and
// the argument conversion.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kanaro::platform::posix {

// One iconv conversion from UTF-8 to code page 932.
class Utf8ToCp932 {
 public:
  Utf8ToCp932() : cd_(iconv_open("CP932", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) { throw std::runtime_error("iconv cannot convert from UTF-8 to CP932"); }
  }
  ~Utf8ToCp932() { iconv_close(cd_); }
  Utf8ToCp932(const Utf8ToCp932&) = delete;
  Utf8ToCp932& operator=(const Utf8ToCp932&) = delete;

  // Appends the code page 932 form of `in` to `out` up to the first
  // sequence that does not convert (not UTF-8, cut off at the end, or a
  // character without a code page 932 form), and returns the number of
  // bytes of `in` converted: in.size() when everything converted.
  std::size_t convert(std::string_view in, std::string& out) {
    // iconv's interface takes a non-const source pointer but never writes
    // through it.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char* source = const_cast<char*>(in.data());
    std::size_t sourceLeft = in.size();
    char buffer[4096];
    while (sourceLeft > 0) {
      char* target = buffer;
      std::size_t targetLeft = sizeof buffer;
      const std::size_t result = iconv(cd_, &source, &sourceLeft, &target, &targetLeft);
      out.append(buffer, static_cast<std::size_t>(target - buffer));
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) break;
    }
    return in.size() - sourceLeft;
  }

 private:
  iconv_t cd_;
};

}  // namespace kanaro::platform::posix
