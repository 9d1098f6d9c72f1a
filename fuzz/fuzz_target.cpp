// libFuzzer entry: every input is one whole run of kanaro (see fuzz_run.h
// for how an input is cut into arguments, dictionary and text). A crash, a
// sanitizer report or a broken promise of the run ends the fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = kanaro::fuzz::splitInput(std::string_view(reinterpret_cast<const char*>(data), size));
  auto broken = kanaro::fuzz::brokenPromises(kanaro::fuzz::runWhole(input));
  for (auto& promise : kanaro::fuzz::brokenRoundTrip(input.text)) broken.push_back(std::move(promise));
  for (auto& promise : kanaro::fuzz::brokenInParts(input)) broken.push_back(std::move(promise));
  if (!broken.empty()) {
    for (const auto& promise : broken) std::fprintf(stderr, "kanaro: %s\n", promise.c_str());
    std::abort();
  }
  return 0;
}
