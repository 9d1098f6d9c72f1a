/*
 * Checks how command-line arguments in UTF-8 become code page 932 bytes, mostly through tables of
 * input and expected result. argumentsFromUtf8 is to convert the values of text options and leave
 * other arguments as they came; utf8ToCp932 is to convert a whole text or give nothing. The sj
 * helper supplies the expected code page 932 bytes, and utf8 makes a wrong result readable in a
 * failure message.
 */
#include "platform/posix/utf8_arguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/sjis.h"

namespace kanaro::platform::posix {
namespace {

using kanaro::testing::sj;
using kanaro::testing::utf8;

// Both strings are raw bytes and may be in different encodings. Where they are equal, the argument
// must pass through unchanged.
struct ArgumentCase {
  const char* name;
  std::string given;     // as the terminal gives it
  std::string expected;  // as the conversion takes it
};

// The option character and its letter stay, and only what follows them converts. Conversion is all
// or nothing: in "-Q※é" the é has no code page 932 form, so the ※ stays in UTF-8 too. The cut-off
// character is the first two of the three UTF-8 bytes of 漢.
const ArgumentCase kArgumentCases[] = {
    // Text options convert from UTF-8, with '-' or '/', in either case.
    {"mark", "-Q※", "-Q" + sj("※")},
    {"mark lower case", "-q※", "-q" + sj("※")},
    {"slash option", "/Q※", "/Q" + sj("※")},
    {"prefix", "-S【", "-S" + sj("【")},
    {"prefix lower case", "-s《", "-s" + sj("《")},
    {"suffix", "-E】", "-E" + sj("】")},
    {"suffix lower case", "-e》", "-e" + sj("》")},
    {"separator", "-P＝＝＝", "-P" + sj("＝＝＝")},
    {"separator lower case", "/p◆◆", "/p" + sj("◆◆")},
    {"katakana format", "-V%s（カタカナ）", "-V" + sj("%s（カタカナ）")},
    {"katakana format, not learned", "-v［%s］", "-v" + sj("［%s］")},
    {"mixed ASCII and kanji", "-S<rt>読み", "-S<rt>" + sj("読み")},
    {"NEC special character", "-Q①", "-Q" + sj("①")},

    // ASCII values and empty values are the same in both encodings.
    {"ASCII value", "-S[", "-S["},
    {"empty value", "-S", "-S"},
    {"backslash and tilde", "-E\\~", "-E\\~"},

    // A value that does not convert completely stays as given.
    {"character without a code page 932 form", "-Qé", "-Qé"},
    {"one such character among others", "-Q※é", "-Q※é"},
    {"emoji", "-S😀", "-S😀"},
    {"code page 932 bytes given directly", "-Q" + sj("※"), "-Q" + sj("※")},
    {"invalid byte", "-S\xFF", "-S\xFF"},
    {"cut-off character", "-S\xE6\xBC", "-S\xE6\xBC"},

    // Paths and every other argument stay byte for byte.
    {"output path", "出力.txt", "出力.txt"},
    {"output path with a mark", "※.txt", "※.txt"},
    {"dictionary path", "-I辞書.txt", "-I辞書.txt"},
    {"dictionary path lower case", "-i辞書.txt", "-i辞書.txt"},
    {"list path", "-L一覧.txt", "-L一覧.txt"},
    {"list path lower case", "/l一覧.txt", "/l一覧.txt"},
    {"switch with trailing text", "-T漢字", "-T漢字"},
    {"number option", "-H２", "-H２"},
    {"dash alone", "-", "-"},
    {"slash alone", "/", "/"},
    {"option character not ASCII", "-※", "-※"},
    {"empty argument", "", ""},
};

TEST(ArgumentsFromUtf8, ConvertsOnlyTextOptionValues) {
  for (const ArgumentCase& c : kArgumentCases) {
    // The case goes second because the first argument is the program's name. The count passed
    // below is 2, as it leaves out the closing null pointer.
    const char* argv[] = {"kanaro", c.given.c_str(), nullptr};
    const std::vector<std::string> arguments = argumentsFromUtf8(2, argv);
    // Stops the test on a wrong size, before the lines below index the vector.
    ASSERT_EQ(arguments.size(), 2u) << c.name;
    EXPECT_EQ(arguments[0], "kanaro") << c.name;
    EXPECT_EQ(arguments[1], c.expected) << c.name << ": got " << utf8(arguments[1]);
  }
}

TEST(ArgumentsFromUtf8, KeepsOrderAndTheProgramName) {
  // The program's name is never an option, even when it looks like one.
  const char* argv[] = {"-Q※", "-S【", "out※.txt", "-E】", nullptr};
  // The path between two converted options must stay in UTF-8, so each argument has to be judged
  // by itself.
  const std::vector<std::string> expected = {"-Q※", "-S" + sj("【"), "out※.txt", "-E" + sj("】")};
  EXPECT_EQ(argumentsFromUtf8(4, argv), expected);
}

TEST(ArgumentsFromUtf8, NoArguments) {
  // With a count of 0 there is not even a program name, and the result must be empty.
  const char* argv[] = {nullptr};
  EXPECT_TRUE(argumentsFromUtf8(0, argv).empty());
}

// An expected value of nullopt means that the text does not convert, which is not the same as
// converting to an empty string.
struct TextCase {
  const char* name;
  std::string utf8;
  std::optional<std::string> expected;
};

// The length 3 is given for "a\0b" because a string built from the bare literal would end at the
// zero byte and hold only "a".
const TextCase kTextCases[] = {
    {"empty", "", std::string()},
    {"ASCII", "abc", std::string("abc")},
    {"kanji and kana", "漢字かなカナ", sj("漢字かなカナ")},
    {"zero byte inside", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"no code page 932 form", "é", std::nullopt},
    {"invalid byte", "\x80", std::nullopt},
    {"cut off at the end", "\xE6\xBC", std::nullopt},
};

TEST(Utf8ToCp932, ConvertsOnlyWholeTexts) {
  // Compares optionals, so a failed conversion matches only nullopt and the empty text must give a
  // present, empty string.
  for (const TextCase& c : kTextCases) { EXPECT_EQ(utf8ToCp932(c.utf8), c.expected) << c.name; }
}

}  // namespace
}  // namespace kanaro::platform::posix
