/*
 * Checks how parseCommandLine turns an argument list into ConverterSettings. Each row of kCases
 * pairs arguments with a function that changes a default ConverterSettings into the expected
 * result. One test walks the table, parses each row into fresh settings and compares the two,
 * through describe for a readable difference and through == for the objects themselves, so no row
 * depends on another. The remaining tests cover the skipped first argument, the limit of the mark
 * list and the marks it starts with.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "support/sjis.h"

namespace kanaro::app {
namespace {

using testing::sj;

// Every field, one per line, so that a failure shows which one differs.
std::string describe(const ConverterSettings& s) {
  std::ostringstream o;
  // The quotes make an empty value, or a blank at either end of one, visible in a failure.
  auto text = [](const std::string& t) { return "\"" + testing::utf8(t) + "\""; };
  o << "outputPath " << text(s.outputPath) << " given " << s.outputPathGiven << "\n"
    << "replaceByReading " << s.replaceByReading << "\ndropTags " << s.dropTags << "\nexpandKunoji " << s.expandKunoji
    << "\nkunojiBackToTag " << s.kunojiBackToTag << "\nexpandKanaRepeat " << s.expandKanaRepeat << "\ndropNotes "
    << s.dropNotes << "\nannotationGate " << s.annotationGate << "\nexpandKanjiRepeat " << s.expandKanjiRepeat
    << "\nwriteList " << s.writeList << " " << text(s.listPath) << "\nreadDictionary " << s.readDictionary << " "
    << text(s.dictionaryPath) << "\nunvoiceRepeats " << s.unvoiceRepeats << "\nsingleCharBounds " << s.singleCharBounds
    << "\nnoLearning " << s.noLearning << "\nsmallKanaRule " << s.smallKanaRule << "\nkatakanaReadingFormat "
    << text(s.katakanaReadingFormat) << " learns " << s.katakanaFormatLearns << "\nresetAtSeparator "
    << s.resetAtSeparator << "\nmodernizeCharacters " << s.modernizeCharacters << "\nmodernizeKana " << s.modernizeKana
    << "\nhandOff " << s.handOff << "\nskipBracketReadings " << s.skipBracketReadings << "\ndropMamaReadings "
    << s.dropMamaReadings << "\nhtmlRuby " << s.htmlRuby << "\nfixLoneCr " << s.fixLoneCr << "\nkatakanaToHiragana "
    << s.katakanaToHiragana << "\nlimitAsciiRuns " << s.limitAsciiRuns << " " << s.asciiRunLimit
    << "\ndropMarkReadings " << s.dropMarkReadings << "\nkatakanizeBeforeChoon " << s.katakanizeBeforeChoon
    << "\ndropAozoraRuby " << s.dropAozoraRuby << "\nreadAozoraRuby " << s.readAozoraRuby << "\ndropParensInReading "
    << s.dropParensInReading << "\nnoLearningInQuotes " << s.noLearningInQuotes << "\nskipAreReading "
    << s.skipAreReading << "\nsingleKanjiRule " << s.singleKanjiRule << "\nreadingPrefix " << text(s.readingPrefix)
    << "\nreadingSuffix " << text(s.readingSuffix) << "\nseparator " << text(s.separator) << "\nminMatchChars "
    << s.minMatchChars << "\nleadByteLimit " << s.leadByteLimit << "\nkanjiLead " << s.kanjiLead << " kanjiTrail "
    << s.kanjiTrail << "\nmarkList";
  for (const auto& m : s.markList) o << " " << text(m);
  o << "\nutf8Text " << s.utf8Text << "\nclipboardHtml " << s.clipboardHtml;
  return o.str();
}

// One row of the table. The name is printed when the row fails, since the loop over the rows gives
// no other hint which one it was.
struct Case {
  const char* name;
  std::vector<std::string> arguments;                // after the program's name
  // A row names only the fields its arguments change. A field it leaves out is thereby expected to
  // keep its default, so an option that touched another field as well would fail.
  std::function<void(ConverterSettings&)> expected;  // applied to the defaults
};

// Options that set and options that flip are told apart by repeats: "-?" twice returns to the
// default, while "-!" then "-?" ends at 1, the later one. Number rows pin the ends of the range: H
// stops at the largest and smallest int, and X80000000 is read as 32 bits with the sign bit set.
// X123456789 gives -1, all bits set, and not its low 32 bits 0x23456789. The smallest int is
// spelled -2147483647 - 1 because 2147483648 does not fit an int.
const Case kCases[] = {
    // Defaults and the output path.
    {"no arguments", {}, [](ConverterSettings&) {}},
    {"path",
     {"x.txt"},
     [](auto& s) {
       s.outputPath = "x.txt";
       s.outputPathGiven = true;
     }},
    {"last path wins",
     {"a.txt", "b.txt"},
     [](auto& s) {
       // Each path replaces the one before it, so only b.txt is left of the two.
       s.outputPath = "b.txt";
       s.outputPathGiven = true;
     }},
    {"empty argument is a path",
     {""},
     [](auto& s) {
       s.outputPath = "";
       // The flag tells a path given as an empty string from no path at all; the row without
       // arguments leaves it at its default.
       s.outputPathGiven = true;
     }},
    {"dash alone ignored", {"-"}, [](ConverterSettings&) {}},
    {"slash alone ignored", {"/"}, [](ConverterSettings&) {}},
    {"slash starts an option", {"/R"}, [](auto& s) { s.replaceByReading = 0; }},
    {"slash path is an option", {"/tmp/x"}, [](auto& s) { s.dropTags = 0; }},

    // Flips, both cases, repeats, rest of the argument ignored.
    {"R flips", {"-R"}, [](auto& s) { s.replaceByReading = 0; }},
    {"r acts like R", {"-r"}, [](auto& s) { s.replaceByReading = 0; }},
    {"repeat flips back", {"-R", "-r"}, [](ConverterSettings&) {}},
    {"rest of a switch ignored", {"-RT"}, [](auto& s) { s.replaceByReading = 0; }},
    {"Rx", {"-Rx"}, [](auto& s) { s.replaceByReading = 0; }},
    {"every flip",
     {"-t", "-2", "-3", "-1", "-c", "-d", "-m", "-o", "-a", "-n", "-k", "-g", "-u",
      "-y", "-[", "-#", "-f", "-j", "-_", "--", "-(", "-)", "-{", "-}", "-$", "-@"},
     [](auto& s) {
       // These switches flip, so the expected values also show the defaults: a field that ends at
       // 0 here starts switched on, one that ends at 1 starts switched off.
       s.dropTags = 0;
       s.expandKunoji = 0;
       s.kunojiBackToTag = 0;
       s.expandKanaRepeat = 0;
       s.dropNotes = 0;
       s.annotationGate = 1;
       s.expandKanjiRepeat = 1;
       s.unvoiceRepeats = 1;
       s.singleCharBounds = 0;
       s.noLearning = 1;
       s.smallKanaRule = 0;
       s.resetAtSeparator = 1;
       s.modernizeCharacters = 1;
       s.modernizeKana = 1;
       s.skipBracketReadings = 1;
       s.dropMamaReadings = 1;
       s.fixLoneCr = 0;
       s.katakanaToHiragana = 1;
       s.dropMarkReadings = 0;
       s.katakanizeBeforeChoon = 1;
       s.dropAozoraRuby = 1;
       s.readAozoraRuby = 1;
       s.dropParensInReading = 1;
       s.noLearningInQuotes = 1;
       s.skipAreReading = 1;
       s.singleKanjiRule = 1;
     }},
    {"--help flips katakanizeBeforeChoon only", {"--help"}, [](auto& s) { s.katakanizeBeforeChoon = 1; }},
    {"unknown characters ignored",
     {"-0", "-4", "-9", "-}x", "-\x7f", "- ", "-\x81\x40", "-%"},
     [](auto& s) { s.noLearningInQuotes = 1; }},
    {"8 and ~ flip", {"-8", "-~x", "/8", "-~", "-~"}, [](auto& s) { s.clipboardHtml = 1; }},
    {"8 alone", {"-8"}, [](auto& s) { s.utf8Text = 1; }},

    // Text values.
    {"S value", {"-Sabc"}, [](auto& s) { s.readingPrefix = "abc"; }},
    {"S apart from its value",
     {"-S", "abc"},
     [](auto& s) {
       // The value has to be in the same argument as the letter. A bare -S therefore sets an empty
       // prefix, and abc, starting with neither dash nor slash, becomes the output path.
       s.readingPrefix = "";
       s.outputPath = "abc";
       s.outputPathGiven = true;
     }},
    {"E and P",
     {"-E]", "-p=="},
     [](auto& s) {
       s.readingSuffix = "]";
       s.separator = "==";
     }},
    {"P empty", {"-P"}, [](auto& s) { s.separator = ""; }},
    {"V learns", {"-V(%s)"}, [](auto& s) { s.katakanaReadingFormat = "(%s)"; }},
    {"v does not learn",
     {"-v(%s)"},
     [](auto& s) {
       s.katakanaReadingFormat = "(%s)";
       // The case of the letter matters here, unlike for the switches: v turns learning off and V
       // turns it on. After "-vx", "-Vy" the field is back at its default.
       s.katakanaFormatLearns = 0;
     }},
    {"v then V", {"-vx", "-Vy"}, [](auto& s) { s.katakanaReadingFormat = "y"; }},

    // Decimal H.
    {"H alone is 0", {"-H"}, [](auto& s) { s.minMatchChars = 0; }},
    {"H number", {"-H3"}, [](auto& s) { s.minMatchChars = 3; }},
    {"H blanks and sign", {"-H \t-4x"}, [](auto& s) { s.minMatchChars = -4; }},
    {"H not a number", {"-Hx1"}, [](auto& s) { s.minMatchChars = 0; }},
    {"H clamped high", {"-H99999999999"}, [](auto& s) { s.minMatchChars = 2147483647; }},
    {"H clamped low", {"-H-99999999999"}, [](auto& s) { s.minMatchChars = -2147483647 - 1; }},

    // Hexadecimal X and B.
    {"X alone keeps", {"-X"}, [](ConverterSettings&) {}},
    {"X 9f", {"-X9f"}, [](auto& s) { s.leadByteLimit = 0x9F; }},
    {"X 0x prefix", {"-x 0x81"}, [](auto& s) { s.leadByteLimit = 0x81; }},
    {"X 0x without digit reads the 0", {"-X0xg"}, [](auto& s) { s.leadByteLimit = 0; }},
    {"X no digit keeps", {"-Xg", "-X-1"}, [](ConverterSettings&) {}},
    {"X large is negative", {"-X80000000"}, [](auto& s) { s.leadByteLimit = -2147483647 - 1; }},
    {"X beyond 32 bits", {"-X123456789"}, [](auto& s) { s.leadByteLimit = -1; }},
    {"B", {"-B88"}, [](auto& s) { s.kanjiLead = 0x88; }},

    // Flip with optional path, flip with optional number.
    {"I alone", {"-I"}, [](auto& s) { s.readDictionary = 1; }},
    {"I path",
     {"-Imy.txt"},
     [](auto& s) {
       s.readDictionary = 1;
       s.dictionaryPath = "my.txt";
     }},
    {"I twice", {"-Imy.txt", "-I"}, [](auto& s) { s.dictionaryPath = "my.txt"; }},
    {"I space path keeps default", {"-I my.txt"}, [](auto& s) { s.readDictionary = 1; }},
    {"L path",
     {"-lout.dic"},
     [](auto& s) {
       s.writeList = 1;
       s.listPath = "out.dic";
     }},
    {"Z alone", {"-Z"}, [](auto& s) { s.limitAsciiRuns = 1; }},
    {"Z5",
     {"-Z5"},
     [](auto& s) {
       s.limitAsciiRuns = 1;
       s.asciiRunLimit = 5;
     }},
    {"Zx",
     {"-Zx"},
     [](auto& s) {
       s.limitAsciiRuns = 1;
       // Text that is not a number counts as 0, whereas -Z with nothing after it leaves the limit
       // at its default.
       s.asciiRunLimit = 0;
     }},

    // W and what comes after it.
    {"W",
     {"-W"},
     [](auto& s) {
       // Only htmlRuby is flipped by W; the five fields below are set to fixed values, which the
       // next rows tell apart.
       s.htmlRuby = 1;
       s.dropTags = 0;
       s.expandKunoji = 0;
       s.expandKanaRepeat = 0;
       s.dropNotes = 0;
       s.annotationGate = 1;
     }},
    {"W overrides earlier",
     {"-R", "-J", "-D", "-W"},
     [](auto& s) {
       // Nothing of -R is left: replaceByReading was flipped to 0 and is expected at its default
       // again, so W also resets fields it does not otherwise change.
       s.htmlRuby = 1;
       s.dropTags = 0;
       s.expandKunoji = 0;
       s.expandKanaRepeat = 0;
       s.dropNotes = 0;
       s.annotationGate = 1;
     }},
    {"W twice",
     {"-W", "-w"},
     [](auto& s) {
       // The second W flips htmlRuby back to its default, so it is not listed, while the set
       // fields keep the values of the first.
       s.dropTags = 0;
       s.expandKunoji = 0;
       s.expandKanaRepeat = 0;
       s.dropNotes = 0;
       s.annotationGate = 1;
     }},
    {"W then T",
     {"-W", "-T"},
     [](auto& s) {
       // dropTags is missing because T flips the 0 that W set back to 1, the default.
       s.htmlRuby = 1;
       s.expandKunoji = 0;
       s.expandKanaRepeat = 0;
       s.dropNotes = 0;
       s.annotationGate = 1;
     }},
    {"T then W",
     {"-T", "-W"},
     [](auto& s) {
       s.htmlRuby = 1;
       // T had already made this 0 and W sets it to 0 again; a flip would have given 1. The order
       // of W and T thus decides the result.
       s.dropTags = 0;
       s.expandKunoji = 0;
       s.expandKanaRepeat = 0;
       s.dropNotes = 0;
       s.annotationGate = 1;
     }},

    // The three-valued hand-off.
    {"? ?", {"-?", "-?"}, [](ConverterSettings&) {}},
    {"! ?", {"-!", "-?"}, [](auto& s) { s.handOff = 1; }},
    {"? !", {"-?", "-!"}, [](auto& s) { s.handOff = 2; }},

    // The mark list.
    {"Q empty adds nothing", {"-Q"}, [](ConverterSettings&) {}},
    {"Q adds", {"-Q" + sj("※")}, [](auto& s) { s.markList.push_back(sj("※")); }},
    {"q adds", {"-q**"}, [](auto& s) { s.markList.push_back("**"); }},
};

TEST(ParseCommandLine, Cases) {
  for (const Case& c : kCases) {
    // The parser skips the first element as the program's name, so each row's arguments need one
    // in front.
    std::vector<std::string> arguments{"kanaro"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ConverterSettings actual;
    parseCommandLine(arguments, actual);
    ConverterSettings expected;
    c.expected(expected);
    EXPECT_EQ(describe(actual), describe(expected)) << c.name;
    // Also catches a difference in a field that describe does not print.
    EXPECT_TRUE(actual == expected) << c.name;
  }
}

// The same x.txt that is an output path in second place is ignored in first place.
TEST(ParseCommandLine, SkipsProgramName) {
  ConverterSettings s;
  parseCommandLine({"x.txt"}, s);
  EXPECT_EQ(s, ConverterSettings{});
}

TEST(ParseCommandLine, MarkListStopsAt58) {
  std::vector<std::string> arguments{"kanaro"};
  // Seven marks are there from the start, so of the 58 places 51 are free: "0" to "50" go in and
  // "51" to "59" are dropped without disturbing the earlier ones.
  for (int i = 0; i < 60; ++i) arguments.push_back("-Q" + std::to_string(i));
  ConverterSettings s;
  parseCommandLine(arguments, s);
  // Ends the test on a wrong size, since the lines below index into the list.
  ASSERT_EQ(s.markList.size(), kMarkListCapacity);
  EXPECT_EQ(s.markList[7], "0");
  // The last place is index 57, and 57 - 7 = 50.
  EXPECT_EQ(s.markList.back(), "50");
}

TEST(ParseCommandLine, DefaultMarks) {
  // The order counts in this comparison, and the number of marks is what MarkListStopsAt58 builds
  // on: a mark added here moves the index and the last value expected there.
  const std::vector<std::string> expected{sj("・"), "<!>", sj("○"), sj("、"), sj("●"), sj("◎"), sj("ヽ")};
  EXPECT_EQ(ConverterSettings{}.markList, expected);
}

}  // namespace
}  // namespace kanaro::app
