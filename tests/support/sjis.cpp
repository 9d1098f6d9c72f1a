/*
 * Translates between UTF-8 and code page 932 through iconv. Both directions share one loop and
 * differ in what a bad sequence leads to: sj throws, while utf8 writes the byte out and goes on.
 */
#include "support/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace kanaro::testing {
namespace {

// Converts with iconv; on a sequence that does not convert, `onBad` gets the
// byte and the conversion goes on after it.
template <typename OnBad>
std::string convert(std::string_view in, const char* to, const char* from, OnBad onBad) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string out;
  char buffer[256];
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    // E2BIG only means that the 256-byte buffer is full: its content is already appended, and the
    // next round continues at src.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // iconv leaves src at the start of the bad sequence, so stepping over one byte gives the
      // following ones a fresh try.
      onBad(out, static_cast<unsigned char>(*src));
      ++src;
      --srcLeft;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string sj(std::string_view utf8Text) {
  return convert(utf8Text, "CP932", "UTF-8", [&](std::string&, unsigned char) {
    throw std::invalid_argument("no code page 932 form in: " + std::string(utf8Text));
  });
}

std::string utf8(std::string_view cp932) {
  return convert(cp932, "UTF-8", "CP932", [](std::string& out, unsigned char b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
  });
}

}  // namespace kanaro::testing
