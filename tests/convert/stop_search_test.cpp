// The scan's copy runs end at the same places whether the scan judges every
// character or looks only at the bytes a run may stop at, with each kind of
// search this processor runs.
#include "convert/stop_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/conversion.h"
#include "support/sjis.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

using testing::sj;

// The kinds that skip, each compared with byCharacter below.
std::vector<StopSearch> skippingKinds() {
  std::vector<StopSearch> kinds = availableStopSearches();
  kinds.erase(std::remove(kinds.begin(), kinds.end(), StopSearch::byCharacter), kinds.end());
  return kinds;
}

TEST(StopSearch, EveryKindFindsTheSameBytes) {
  std::mt19937_64 random(15);
  for (const StopSearch kind : skippingKinds()) {
    for (int round = 0; round < 3000; ++round) {
      const auto length = static_cast<std::ptrdiff_t>(random() % (kStopBlock + 1));
      // A buffer of exactly the block, so that a sanitizer build sees a read past it.
      auto block = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(std::max<std::ptrdiff_t>(length, 1)));
      // Few distinct bytes, so that most blocks hold some of the values.
      for (std::ptrdiff_t i = 0; i < length; ++i) block[i] = static_cast<std::uint8_t>(0x3A + random() % 8 * 0x17);
      std::vector<std::uint8_t> values(1 + random() % kMaxStopValues);
      for (auto& v : values) v = static_cast<std::uint8_t>(0x3A + random() % 8 * 0x17);
      std::uint64_t expected = 0;
      for (std::ptrdiff_t i = 0; i < length; ++i) {
        if (std::find(values.begin(), values.end(), block[i]) != values.end()) expected |= std::uint64_t{1} << i;
      }
      ASSERT_EQ(stopMask(block.get(), length, StopValues(values), kind), expected)
          << nameOf(kind) << ", round " << round << ", length " << length;
    }
  }
}

// The stops of `text` from `at` on by their definition: the bytes that are
// values, but for a pair lead whose next byte, when there is one, lies
// outside the trail range.
bool isStopAt(const std::vector<std::uint8_t>& text, std::size_t at, const StopValues& s) {
  const std::uint8_t b = text[at];
  if (std::find(std::begin(s.v), std::end(s.v), b) == std::end(s.v)) return false;
  if (!s.byPair || b != s.pairLead || at + 1 >= text.size()) return true;
  return text[at + 1] >= s.trailLow && text[at + 1] <= s.trailHigh;
}

TEST(StopSearch, EveryKindFindsTheSameStopsInABlockAndInManyWithAPairLead) {
  std::mt19937_64 random(1515);
  const auto byte = [&] { return static_cast<std::uint8_t>(0x3A + random() % 8 * 0x17); };
  for (const StopSearch kind : skippingKinds()) {
    for (int round = 0; round < 3000; ++round) {
      // A buffer of exactly the text, so that a sanitizer build sees a read past it.
      const std::size_t size = random() % (3 * kStopBlock + 2);
      std::vector<std::uint8_t> text(size);
      for (auto& b : text) b = byte();
      std::vector<std::uint8_t> values(1 + random() % kMaxStopValues);
      for (auto& v : values) v = byte();
      const std::uint8_t low = byte();
      const auto high = static_cast<std::uint8_t>(std::min<unsigned>(0xFF, low + random() % 0x40));
      const StopValues stops = round % 4 == 0 ? StopValues(values) : StopValues(values, values[0], low, high);
      const auto copy = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(size, 1));
      std::copy(text.begin(), text.end(), copy.get());
      const auto from = static_cast<std::ptrdiff_t>(size == 0 ? 0 : random() % size);

      // The masks of the blocks from `from` on, by the definition, and one
      // block more than the text holds.
      const std::size_t count = (size - static_cast<std::size_t>(from)) / kStopBlock + 2;
      std::vector<std::uint64_t> expected(count);
      for (std::size_t i = static_cast<std::size_t>(from); i < size; ++i) {
        const std::size_t offset = i - static_cast<std::size_t>(from);
        if (isStopAt(text, i, stops)) expected[offset / kStopBlock] |= std::uint64_t{1} << (offset % kStopBlock);
      }
      std::vector<std::uint64_t> masks(count, 7);
      stopMasks(copy.get(), from, static_cast<std::ptrdiff_t>(size), stops, kind, masks.data(), count);
      ASSERT_EQ(masks, expected) << nameOf(kind) << ", round " << round << ", size " << size << ", from " << from;
      // One block, as far as the text goes.
      const std::ptrdiff_t length = std::min<std::ptrdiff_t>(kStopBlock, static_cast<std::ptrdiff_t>(size) - from);
      std::uint64_t blockMask = 0;
      for (std::ptrdiff_t i = 0; i < length; ++i) {
        if (isStopAt(text, static_cast<std::size_t>(from + i), stops)) blockMask |= std::uint64_t{1} << i;
      }
      ASSERT_EQ(stopMask(copy.get() + from, length, stops, kind, static_cast<std::ptrdiff_t>(size) - from), blockMask)
          << nameOf(kind) << ", round " << round << ", size " << size;
    }
  }
}

TEST(StopSearch, EveryKindFindsTheSameCharactersInABlock) {
  std::mt19937_64 random(1717);
  std::vector<StopSearch> kinds;
  for (const StopSearch kind : availableStopSearches()) {
    if (searchesCharacters(kind)) kinds.push_back(kind);
  }
  // Lead bytes at both ends of their ranges and around them, bytes that are
  // only ever second bytes or one-byte characters, and the top half-bytes.
  const std::uint8_t alphabet[] = {0x80, 0x81, 0x82, 0x88, 0x9F, 0xA0, 0xDF, 0xE0, 0xEA,
                                   0xFC, 0xFF, 0x40, 0x7F, 0x3C, 0x0D, 0x00, 0x61, 0x8F};
  for (int round = 0; round < 4000; ++round) {
    // A buffer of exactly the block, so that a sanitizer build sees a read past it.
    const auto block = std::make_unique<std::uint8_t[]>(kStopBlock);
    // Long runs of lead bytes in some rounds, so that their parity counts.
    const bool leadRuns = round % 3 == 0;
    for (std::ptrdiff_t i = 0; i < kStopBlock; ++i) {
      block[i] = leadRuns && random() % 8 != 0 ? static_cast<std::uint8_t>(0x81 + random() % 2)
                 : round % 3 == 1              ? static_cast<std::uint8_t>(random())
                                               : alphabet[random() % std::size(alphabet)];
    }
    std::array<bool, 256> stops{};
    const int density = static_cast<int>(random() % 4);
    for (auto&& stop : stops) stop = density == 3 || static_cast<int>(random() % 4) < density;
    // In half the rounds a lead byte of the alphabet stops only before some
    // second bytes, or as the block's last byte.
    const std::uint8_t pairLeads[] = {0x81, 0x82, 0x88, 0x9F, 0xE0, 0xFC};
    const std::uint8_t pairLead = round % 2 == 0 ? pairLeads[random() % std::size(pairLeads)] : 0;
    std::array<bool, 256> trails{};
    for (auto&& trail : trails) trail = random() % 3 == 0;
    if (pairLead != 0) stops[pairLead] = true;
    const StopBytes bytes = pairLead != 0 ? StopBytes(stops, pairLead, trails) : StopBytes(stops);
    for (int b = 0; b < 256; ++b)
      ASSERT_EQ(bytes.has(static_cast<std::uint8_t>(b)), stops[static_cast<std::size_t>(b)]);

    // The characters by their definition: each lead byte takes the byte after it.
    CharacterStops expected{0, 0, false};
    for (std::ptrdiff_t i = 0; i < kStopBlock; i += text::isLeadByte(block[i]) ? 2 : 1) {
      expected.begins |= std::uint64_t{1} << i;
      const bool settled = pairLead == 0 || block[i] != pairLead || i + 1 == kStopBlock || trails[block[i + 1]];
      if (stops[block[i]] && settled) expected.stops |= std::uint64_t{1} << i;
      expected.pastEnd = i == kStopBlock - 1 && text::isLeadByte(block[i]);
    }
    const CharacterStops byByte = characterStopsByByte(block.get(), bytes);
    ASSERT_EQ(byByte.begins, expected.begins) << "round " << round;
    ASSERT_EQ(byByte.stops, expected.stops) << "round " << round;
    ASSERT_EQ(byByte.pastEnd, expected.pastEnd) << "round " << round;
    for (const StopSearch kind : kinds) {
      const CharacterStops found = characterStops(block.get(), bytes, kind);
      ASSERT_EQ(found.begins, expected.begins) << nameOf(kind) << ", round " << round;
      ASSERT_EQ(found.stops, expected.stops) << nameOf(kind) << ", round " << round;
      ASSERT_EQ(found.pastEnd, expected.pastEnd) << nameOf(kind) << ", round " << round;
    }
  }
}

// Converts `text` with every kind and expects byCharacter's output.
void expectSameEveryKind(const std::string& text, const std::vector<std::string>& options, const std::string& name) {
  const ConverterSettings settings = testing::settingsFrom(options);
  const std::string reference = testing::convertExactly(text, settings, StopSearch::byCharacter).output;
  for (const StopSearch kind : skippingKinds()) {
    const std::string output = testing::convertExactly(text, settings, kind).output;
    if (output != reference) {
      ADD_FAILURE() << name << ": " << nameOf(kind)
                    << " differs from judging every character\n  text:      " << testing::utf8(text)
                    << "\n  reference: " << testing::utf8(reference) << "\n  " << nameOf(kind) << ": "
                    << testing::utf8(output);
      return;
    }
  }
}

const std::vector<std::vector<std::string>> kOptionSets = {
    {},           {"-R"},
    {"-W"},       {"-D"},
    {"-K"},       {"-U", "-Y"},
    {"-W", "-U"}, {"-D", "-U"},
    {"-W", "-J"}, {"-M", "-O"},
    {"-N", "-3"}, {"-T", "-C", "-F"},
    {"--"},       {"--", "-Y", "-)"},
};

TEST(StopSearch, RunsEndWhereJudgingEveryCharacterEndsThem) {
  // 「 and 」 (0x81 0x75, 0x81 0x76) are stops of the default settings;
  // 、 and 。 share their lead byte and are copied. Two-byte characters whose
  // bytes can both be lead bytes (＝ 0x81 0x81, 院 0x89 0x40 not) make the
  // parity of the lead bytes before a stop matter.
  const std::string longLeads(200, '\x81');
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"empty", ""},
      {"quotes after kanji", sj("漢字漢字「かな」。、") + std::string(70, 'a') + sj("「引用」")},
      {"a run of ＝ before a quote", sj("＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝「」")},
      {"an odd lead byte run: 0x81 0x81 bytes read from the middle", "a" + longLeads + sj("「」") + "\x81"},
      {"a lead byte then '<'", "abc\x88<ruby><rb>" + sj("漢") + "</rb><rt>" + sj("かん") + "</rt></ruby>"},
      {"a lead byte then CR", std::string(63, 'x') + "\x93\r\n\r" + sj("「」")},
      {"a lead byte that ends the text", std::string(64, 'y') + "\x81"},
      {"a lead byte of a stop that ends the text", sj("あいう") + "\x81"},
      {"a quote across a block's end", std::string(63, 'z') + sj("「」") + std::string(63, 'z') + sj("」")},
      {"trail bytes that look like a quote's lead byte", sj("院院院院院院院院") + "\x89\x81\x75\x89\x81" + sj("「」")},
      {"hiragana before ー, one across a block's end",
       sj("かー") + std::string(62, 'w') + sj("ひー") + std::string(61, 'w') + "\x88\x82\xB1" + sj("ーつた漢ふ")},
      {"ruby markup", sj("<!R>漢字（かんじ）と｜青空《あおぞら》、<ruby>本<rt>ほん</rt></ruby>「々」")},
      // Readings are copied in runs up to the symbol row, '<' and the end.
      {"readings with marks, tags and ASCII",
       sj("<!R>各（おの／＼）<!R>時（とき々）<!R>人（ab・ひと<b>c</b>ゝ）") +
           sj("<ruby><rb>本</rb><rp>（</rp><rt>ほ<i>ん</i>（ま）ヽ</rt><rp>）</rp></ruby><!R>漢（かん")},
      {"a reading that ends in a lead byte", sj("<!R>漢（かんじ") + "\x82"},
      // Readings of 32 bytes and more, searched 32 bytes at a time: メ's
      // second byte is the symbol row's lead byte, and with X after it
      // would make 々; ぁ's is a lead byte too, across the 32nd byte; a
      // tag, a mark and the end further on.
      {"long readings", sj("<!R>字（ジャジャジャジャジャジャジャジャジャジャジャジャジャジャジャジャジャメXジャメX）") +
                            sj("<ruby>漢<rt>aぁぁぁぁぁぁぁぁぁぁぁぁぁぁぁぁぁぁぁぁ</rt></ruby>") +
                            sj("<ruby>漢<rt>aかかかかかかかかかかかかかかかかかかか<b>ん</b></rt></ruby>") +
                            sj("<ruby>漢<rt>かかかかかかかかかかかかかかかかかかかかかかかかかかか々</rt></ruby>") +
                            sj("<!R>字（じじじじじじじじじじじじじじじじじじじじじじじじじ")},
      // Elements of base and reading pairs are read without parsing each tag.
      {"an element of pairs",
       sj("<ruby>不<rt>ふつ</rt>束<rt>つか</rt></ruby>ゝ、<ruby>上<rt>か</rt>青<rt>あお</rt>島</ruby>")},
      {"pairs with empty pieces", sj("<ruby><rt>あ</rt>字<rt></rt></ruby>と<ruby>a<rt>b</rt>c<rt>d</rt></RUBY>")},
      {"pairs that are not all pairs", sj("<ruby>a<rt>b</rt>c<rt>d</ruby>。<ruby>a<rt>b</rt><b>c</b><rt>d</rt></"
                                          "ruby><ruby>e<rt>f</rt>g<rp>（</rp></ruby>")},
      {"a pair whose reading ends in a lead byte", sj("<ruby>a<rt>b") + "\x82" + sj("</rt>c<rt>d</rt></ruby>")},
      // Old forms among kana and kanji, in readings, at a block's end and
      // right before it (ゐ is 0x82 0xEE).
      {"old forms", sj("<!R>漢（かゐん）ゐゑ舘<ruby>曾<rt>そゑヰ</rt></ruby>かゐ<!R>字（じヱ") + "\x82"},
      {"an old form across a block's end", std::string(63, 'w') + sj("ゐか") + std::string(62, 'w') + sj("ゐか")},
      {"katakana among kanji, one across a block's end",
       sj("漢字カタカナ本ヴ") + std::string(61, 'w') + sj("カ字") + std::string(62, 'w') + sj("ナ")},
      {"kana at a block's end", std::string(63, 'w') + sj("かゐ") + std::string(61, 'w') + sj("ゑ舘")},
  };
  for (const auto& [name, text] : texts) {
    for (const auto& options : kOptionSets) expectSameEveryKind(text, options, name);
  }
}

TEST(StopSearch, RandomTextsEndTheirRunsAlike) {
  // Bytes chosen so that lead bytes, trail bytes that can be lead bytes,
  // the quotes' lead byte and the bytes of markup come often.
  const std::string alphabet = std::string("\x81\x81\x81\x82\x88\x89\x9F\xE0\xFC\x40\x75\x76\x41\x58\xA0\xDF", 16) +
                               "<>!Rr()\r\n a" + sj("「」、。々（）《》｜ーーかひ");
  std::mt19937_64 random(1515);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t length = random() % 400;
    for (std::size_t i = 0; i < length; ++i) {
      if (random() % 4 == 0) {
        text += std::string(random() % 70, static_cast<char>(random() % 2 ? 'k' : '\x81'));
      } else {
        text += alphabet[random() % alphabet.size()];
      }
    }
    expectSameEveryKind(text, kOptionSets[round % kOptionSets.size()], "round " + std::to_string(round));
  }
}

TEST(StopSearch, RandomElementsConvertAlike) {
  // Pieces of HTML ruby elements, whole and broken, and what they hold.
  const std::vector<std::string> pieces = {"<ruby>", "<rt>",   "</rt>",  "</ruby>", "<rb>",   "</rb>",
                                           "<rp>",   "</rp>",  "<RT>",   "<b>",     sj("漢"), sj("か"),
                                           sj("（"), sj("々"), sj("ゝ"), "a",       "\x82",   "<ruby class=x>"};
  std::mt19937_64 random(1616);
  for (int round = 0; round < 600; ++round) {
    std::string text;
    const std::size_t count = random() % 30;
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    expectSameEveryKind(text, kOptionSets[round % kOptionSets.size()], "element round " + std::to_string(round));
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(StopSearch, FixturesConvertAlike) {
  int files = 0;
  for (const char* folder : {KANARO_CORPUS_DIR, KANARO_E2E_FIXTURES_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
      ++files;
      const std::string text = readFile(entry.path());
      for (const auto& options : kOptionSets) expectSameEveryKind(text, options, entry.path().filename().string());
    }
  }
  EXPECT_GT(files, 5);
}

}  // namespace
}  // namespace kanaro::convert
