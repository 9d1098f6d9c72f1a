// What writePlainChar tells the scan about the characters it changes, which
// the scan copies past it when they are not named, and the runs of
// characters that end before a character changed for the one after it.
#include "convert/plain_char.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/ruby_store.h"
#include "support/conversion.h"
#include "support/sjis.h"
#include "text/output.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

using testing::sj;
using testing::utf8;

bool listed(const std::vector<std::uint8_t>& chars, text::Char c) {
  for (std::size_t i = 0; i + 1 < chars.size(); i += 2) {
    if (chars[i] == c.lead && chars[i + 1] == c.trail) return true;
  }
  return false;
}

// Every two-byte character of a lead byte writesUnchanged passes, unless
// changedChars lists it or changedBeforeNext names it and its character
// follows, is written as it stands, whatever stands before and after it.
TEST(PlainChar, CharactersNotNamedAreWrittenUnchanged) {
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"-Y"}, {"--"}, {"-U"}, {"-T"}, {"-Y", "--", "-U"},
  };
  // What a rule looks at around the character: the kanji two bytes back
  // that historical kana follow (also as the trail byte of a character
  // after a one-byte one), the ー after a hiragana, the た行 after つ.
  const std::string before[] = {"", sj("漢"), "a" + sj("漢"), sj("あ"), "a"};
  const std::string after[] = {"", sj("ー"), sj("た"), sj("ーー"), "<"};
  store::RubyStore store;
  text::StringSink sink;
  text::Output out(sink);
  int failures = 0;
  for (const auto& options : optionSets) {
    const ConverterSettings settings = testing::settingsFrom(options);
    const std::vector<std::uint8_t> changed = changedChars(settings);
    const auto changedBefore = changedBeforeNext(settings);
    for (int lead = 0; lead < 256 && failures < 10; ++lead) {
      const auto l = static_cast<std::uint8_t>(lead);
      if (!text::isLeadByte(l) || !writesUnchanged(l, settings)) continue;
      for (int trail = 1; trail < 256; ++trail) {
        const text::Char c{l, static_cast<std::uint8_t>(trail)};
        if (listed(changed, c)) continue;
        const std::string self(text::spell(c).view());
        for (const std::string& head : before) {
          for (const std::string& tail : after) {
            if (changedBefore && changedBefore->lead == l &&
                tail.starts_with(text::spell(changedBefore->next).view())) {
              continue;
            }
            const std::string bytes = head + self + tail;
            Converter cv(settings, store, text::TextView(bytes), out);
            cv.p = static_cast<Pos>(head.size());
            writePlainChar(cv);
            out.flush();
            if (sink.bytes != self || cv.p != static_cast<Pos>(head.size()) + 1) {
              ADD_FAILURE() << "options " << ::testing::PrintToString(options) << ": " << utf8(bytes) << " at "
                            << head.size() << " wrote " << utf8(sink.bytes);
              ++failures;
            }
            sink.bytes.clear();
          }
        }
      }
    }
  }
}

// The rules the named characters stand for are seen where a run of copied
// characters meets them: a run gives back a hiragana before ー, whatever
// the lead bytes before it make of the bytes.
TEST(PlainChar, RunsEndBeforeTheCharactersRulesChange) {
  const testing::ConversionCase cases[] = {
      {"hiragana before ー", sj("らーめん"), {"--"}, sj("ラーめん")},
      {"after kanji and kana", sj("漢字のらーめん"), {"--"}, sj("漢字のラーめん")},
      {"after an odd run of lead bytes", "a" + sj("＝＝＝らー"), {"--"}, "a" + sj("＝＝＝ラー")},
      // 0x82 0xB1 would be こ; here 0x82 ends 0x88 0x82 and 0xB1 is ｱ.
      {"0x82 as a trail byte two before ー", "\x88\x82\xB1" + sj("ー"), {"--"}, "\x88\x82\xB1" + sj("ー")},
      {"after kana whose trail bytes can be lead bytes", "a" + sj("もめらー"), {"--"}, "a" + sj("もめラー")},
      {"ー at the start and twice", sj("ーかーー"), {"--"}, sj("ーカーー")},
      {"one after the other", sj("かーきーく"), {"--"}, sj("カーキーく")},
      {"full-width letters share the lead byte", sj("Ａー"), {"--"}, sj("Ａー")},
      {"across a block of the stop search",
       std::string(63, 'x') + sj("かー") + std::string(64, 'y') + sj("きー"),
       {"--"},
       std::string(63, 'x') + sj("カー") + std::string(64, 'y') + sj("キー")},
      {"ー after the text's last lead byte", sj("か") + "\x81", {"--"}, sj("か") + "\x81"},
      {"historical kana after kanji", sj("思ひ出へ行つた"), {"-Y"}, sj("思い出え行った")},
      {"historical kana after kana", sj("ひとへ"), {"-Y"}, sj("ひとへ")},
      {"historical kana after a one-byte character and a kanji", "a" + sj("漢ほ"), {"-Y"}, "a" + sj("漢お")},
      {"both", sj("漢ひーふー"), {"-Y", "--"}, sj("漢いーフー")},
      {"with new forms", sj("國へ行つた"), {"-Y", "-U"}, sj("国え行った")},
  };
  for (const auto& c : cases) {
    check(c);
    // The reference search judges every character of a run.
    const ConverterSettings settings = testing::settingsFrom(c.options);
    EXPECT_EQ(utf8(testing::convertExactly(c.text, settings, StopSearch::byCharacter).output), utf8(c.expected))
        << c.name;
  }
}

}  // namespace
}  // namespace kanaro::convert
