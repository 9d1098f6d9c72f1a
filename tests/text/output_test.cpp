// The output hands its sink every byte in order, whatever the lengths of
// the writes and wherever they fall against the end of its buffer.
#include "text/output.h"

#include <gtest/gtest.h>

#include <cstdint>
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
      if (length == 1 && random() % 2 == 0) {
        out.put(static_cast<std::uint8_t>(bytes[0]));
      } else {
        out.write(bytes);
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
