// The output hands its sink every byte in order, whatever the lengths of
// the writes and wherever they fall against the end of its buffer.
#include "text/output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace kanaro::text {
namespace {

TEST(Output, WritesOfEveryLengthArriveInOrder) {
  std::mt19937_64 random(64);
  StringSink sink;
  std::string expected;
  {
    Output out(sink);
    // Enough to fill the buffer several times, so that short writes also
    // meet its end.
    while (expected.size() < 300'000) {
      const std::size_t length = random() % 41;
      std::string bytes(length, '\0');
      for (char& b : bytes) b = static_cast<char>(random());
      // Some writes say that bytes after theirs may be read: they move more
      // than they write, which must not show.
      const std::size_t readable = length + random() % 40;
      std::string source = bytes + std::string(readable - length, 'x');
      switch (random() % 4) {
        case 0:
          if (length == 1) {
            out.put(static_cast<std::uint8_t>(bytes[0]));
            break;
          }
          [[fallthrough]];
        case 1: out.write(bytes); break;
        case 2: out.write(reinterpret_cast<const std::uint8_t*>(source.data()), length, readable); break;
        case 3:
          // Put in place, with bytes past the end that must not show; a
          // write as any other where the buffer has no room for them.
          if (std::uint8_t* to = out.spaceFor(readable)) {
            std::memcpy(to, source.data(), readable);
            out.advanceTo(to + length);
          } else {
            out.write(bytes);
          }
          break;
      }
      expected += bytes;
    }
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(sink.bytes, expected);
  }
  EXPECT_EQ(sink.bytes, expected) << "nothing more after the flush";
}

}  // namespace
}  // namespace kanaro::text
