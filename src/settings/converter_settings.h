// The options of one run. The command line fills the record once, option
// by option through applyOption (settings/options.h); every converter reads
// it and nothing changes it afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "text/chars.h"

namespace kanaro {

// markList holds at most this many marks; option Q adds none beyond it.
inline constexpr std::size_t kMarkListCapacity = 58;

// The seven emphasis marks a reading may be made of when it carries no
// reading, as code page 932 bytes, in the order they are tried.
inline std::vector<std::string> defaultMarkList() {
  const auto mark = [](text::Char c) { return std::string(text::spell(c).view()); };
  return {
      mark(text::kMiddleDot),  // ・
      "<!>",
      mark(text::kWhiteCircle),       // ○
      mark(text::kIdeographicComma),  // 、
      mark(text::kBlackCircle),       // ●
      mark(text::kBullseye),          // ◎
      mark(text::kKatakanaRepeat),    // ヽ
  };
}

// Switches hold 0 (off) or 1 (on); they are 32-bit signed integers because
// option flips compute (value + 1) mod 2. Text fields are byte strings
// (code page 932 or ASCII) taken as they stand from the command line.
struct ConverterSettings {
  std::string outputPath = "out.txt";
  // Whether an argument named the output path (kanaro-pipe writes to
  // standard output otherwise). Not an option of its own.
  bool outputPathGiven = false;

  std::int32_t replaceByReading = 1;                      // R, W
  std::int32_t dropTags = 1;                              // T, W
  std::int32_t expandKunoji = 1;                          // 2, W
  std::int32_t kunojiBackToTag = 1;                       // 3
  std::int32_t expandKanaRepeat = 1;                      // 1, W
  std::int32_t dropNotes = 1;                             // C, W
  std::int32_t annotationGate = 0;                        // D, W
  std::int32_t expandKanjiRepeat = 0;                     // M
  std::int32_t writeList = 0;                             // L
  std::string listPath = "dic.txt";                       // L
  std::int32_t readDictionary = 0;                        // I
  std::string dictionaryPath = "dic.txt";                 // I
  std::int32_t unvoiceRepeats = 0;                        // O
  std::int32_t singleCharBounds = 1;                      // A
  std::int32_t noLearning = 0;                            // N
  std::int32_t smallKanaRule = 1;                         // K
  std::string katakanaReadingFormat;                      // V, v
  std::int32_t katakanaFormatLearns = 1;                  // V sets 1, v sets 0
  std::int32_t resetAtSeparator = 0;                      // G
  std::int32_t modernizeCharacters = 0;                   // U
  std::int32_t modernizeKana = 0;                         // Y
  std::int32_t handOff = 0;                               // ? flips 0/1, ! sets 2
  std::int32_t skipBracketReadings = 0;                   // [
  std::int32_t dropMamaReadings = 0;                      // #
  std::int32_t htmlRuby = 0;                              // W
  std::int32_t fixLoneCr = 1;                             // F
  std::int32_t katakanaToHiragana = 0;                    // J, W
  std::int32_t limitAsciiRuns = 0;                        // Z
  std::int32_t asciiRunLimit = 20;                        // Z
  std::int32_t dropMarkReadings = 1;                      // _
  std::int32_t katakanizeBeforeChoon = 0;                 // -
  std::int32_t dropAozoraRuby = 0;                        // (
  std::int32_t readAozoraRuby = 0;                        // )
  std::int32_t dropParensInReading = 0;                   // {
  std::int32_t noLearningInQuotes = 0;                    // }
  std::int32_t skipAreReading = 0;                        // $
  std::int32_t singleKanjiRule = 0;                       // @
  std::string readingPrefix;                              // S
  std::string readingSuffix;                              // E
  std::string separator = "=====";                        // P
  std::int32_t minMatchChars = 2;                         // H
  std::int32_t leadByteLimit = 0x83;                      // X
  std::int32_t kanjiLead = 0x83;                          // B
  std::int32_t kanjiTrail = 0x40;                         // fixed
  std::int32_t utf8Text = 0;                              // 8
  std::int32_t clipboardHtml = 0;                         // ~
  std::vector<std::string> markList = defaultMarkList();  // Q appends

  bool operator==(const ConverterSettings&) const = default;
};

}  // namespace kanaro
