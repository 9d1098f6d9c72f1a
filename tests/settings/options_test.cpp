#include "settings/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace kanaro {
namespace {

// One option applied to the defaults, one case per form of option. The
// command line's own tests go through every letter; these show the record's
// side on its own: what a character and a value do, with no argument around
// them.
struct Case {
  const char* name;
  char option;
  std::string_view value;
  std::function<void(ConverterSettings&)> expected;  // applied to the defaults
};

const Case kCases[] = {
    {"flip", 'D', "", [](auto& s) { s.annotationGate = 1; }},
    {"lower case acts alike", 'd', "", [](auto& s) { s.annotationGate = 1; }},
    {"a flip ignores its value", 'R', "T", [](auto& s) { s.replaceByReading = 0; }},
    {"text", 'S', "abc", [](auto& s) { s.readingPrefix = "abc"; }},
    {"empty text", 'P', "", [](auto& s) { s.separator = ""; }},
    {"decimal", 'H', " -3x", [](auto& s) { s.minMatchChars = -3; }},
    {"no decimal is 0", 'H', "", [](auto& s) { s.minMatchChars = 0; }},
    {"hexadecimal", 'X', "0x9f", [](auto& s) { s.leadByteLimit = 0x9F; }},
    {"no hexadecimal keeps the value", 'B', "g", [](ConverterSettings&) {}},
    {"path", 'I', "my.txt",
     [](auto& s) {
       s.readDictionary = 1;
       s.dictionaryPath = "my.txt";
     }},
    {"a space keeps the path", 'L', " x.txt", [](auto& s) { s.writeList = 1; }},
    {"number after Z", 'Z', "5",
     [](auto& s) {
       s.limitAsciiRuns = 1;
       s.asciiRunLimit = 5;
     }},
    {"V learns", 'V', "(%s)", [](auto& s) { s.katakanaReadingFormat = "(%s)"; }},
    {"v does not learn", 'v', "(%s)",
     [](auto& s) {
       s.katakanaReadingFormat = "(%s)";
       s.katakanaFormatLearns = 0;
     }},
    {"mark", 'Q', "*", [](auto& s) { s.markList.push_back("*"); }},
    {"empty mark", 'Q', "", [](ConverterSettings&) {}},
    {"hand-off", '!', "", [](auto& s) { s.handOff = 2; }},
    {"W sets seven more", 'W', "",
     [](auto& s) {
       s.htmlRuby = 1;
       s.dropTags = 0;
       s.expandKunoji = 0;
       s.expandKanaRepeat = 0;
       s.dropNotes = 0;
       s.annotationGate = 1;
     }},
    {"not an option", '4', "R", [](ConverterSettings&) {}},
    {"the zero byte", '\0', "", [](ConverterSettings&) {}},
    {"a byte above the table", '\x7f', "", [](ConverterSettings&) {}},
    {"UTF-8", '8', "x", [](auto& s) { s.utf8Text = 1; }},
    {"the clipboard's HTML", '~', "", [](auto& s) { s.clipboardHtml = 1; }},
};

TEST(ApplyOption, EachFormOnTheDefaults) {
  for (const Case& c : kCases) {
    ConverterSettings expected;
    c.expected(expected);
    ConverterSettings settings;
    applyOption(c.option, c.value, settings);
    EXPECT_EQ(settings, expected) << c.name;
  }
}

// The output path is the program's business: no option letter touches it.
TEST(ApplyOption, NeverNamesTheOutputPath) {
  ConverterSettings settings;
  for (int c = 0; c < 256; ++c) applyOption(static_cast<char>(c), "x.txt", settings);
  EXPECT_EQ(settings.outputPath, "out.txt");
  EXPECT_FALSE(settings.outputPathGiven);
}

}  // namespace
}  // namespace kanaro
