// Random whole runs for differential tests: a text full of what the scan
// and automatic annotation treat specially, an option set and a dictionary,
// all drawn from one seed so that a failing case can be made again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kanaro::testing {

struct RandomCase {
  std::string text;  // code page 932, may hold any byte
  std::vector<std::string> options;
  // The dictionary file's bytes, read when the options turn I on.
  std::string dictionary;
  // Generated dictionary lines put before `dictionary` (fillerLine), so that
  // the table is full, or nearly, when the text begins.
  int fillerLines = 0;
};

// Cases of one seed are always the same. They have no filler lines.
RandomCase randomCase(std::uint64_t seed);

// Filler line i: a base of the texts' kanji, which may match them or, with a
// '#' in it, only begin to; a space and a reading.
std::string fillerLine(int i);

// The whole dictionary file of a case: its filler lines, then its own.
std::string dictionaryOf(const RandomCase& c);

// The case in a form to read in a failure message: options, text and
// dictionary as C-escaped bytes, and text and dictionary once more as UTF-8.
std::string describe(const RandomCase& c);

// The seed of case `index` of a run started from `seed`.
std::uint64_t caseSeed(std::uint64_t seed, std::uint64_t index);

}  // namespace kanaro::testing
