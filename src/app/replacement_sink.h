// A sink whose bytes go into a replacement file of the platform's (the
// list file, the dictionary's index cache).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "text/output.h"

namespace kanaro::app {

class ReplacementSink : public text::ByteSink {
 public:
  explicit ReplacementSink(platform::FileReplacement& file) : file_(file) {}
  bool write(const std::uint8_t* data, std::size_t length) override { return file_.write(data, length); }

 private:
  platform::FileReplacement& file_;
};

}  // namespace kanaro::app
