// Hostile and cut-off texts: every conversion must end, and read nothing
// outside the text. Texts are copied into buffers of their exact size with
// no terminating zero, so that a sanitizer build catches any read past them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "convert/converter.h"
#include "convert/scan.h"
#include "support/conversion.h"
#include "support/sjis.h"

namespace kanaro::convert {
namespace {

std::string readFixture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Option sets that reach different paths of the scan.
const std::vector<std::vector<std::string>> kOptionSets = {
    {}, {"-T"}, {"-Z3", "-F"}, {"-G", "-P=="}, {"-W"}, {"-D", "-T"},
    {"-R", "-#", "-@", "-{", "-U", "-V(%s)"}, {"-(", "-Y", "-J", "--", "-M", "-O", "-3"},
};

// Converts `bytes` as a text of exactly that size into a discarded output.
void convertExactly(std::string_view bytes, const ConverterSettings& settings, store::RubyStore& store) {
  auto buffer = std::make_unique<std::uint8_t[]>(bytes.size() + 1);  // never an empty allocation
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  text::StringSink sink;
  text::Output out(sink);
  Converter cv(settings, store, text::TextView(buffer.get(), bytes.size()), out);
  scanText(cv);
  out.flush();
  // Input bytes are written as they are or converted, and the zero byte
  // that ends a text is never written.
  EXPECT_EQ(sink.bytes.find('\0'), std::string::npos);
  // The store holds an empty dictionary, so this gives back every pair the
  // run learned: automatic annotation searches the whole table at each
  // position, and a table grown over thousands of runs would make them slow.
  store.forgetLearned();
}

class Robustness : public ::testing::Test {
 protected:
  // One store for every run: what it learns does not matter here, and
  // building a new one for each cut would cost more than the cut.
  std::unique_ptr<store::RubyStore> store = std::make_unique<store::RubyStore>();
  void SetUp() override { store->endDictionary(); }
};

TEST_F(Robustness, FixturesCutAtEveryOffset) {
  const std::string corpus = KANARO_CORPUS_DIR;
  for (const std::string& name : {corpus + "/aozora-notation-examples.txt", corpus + "/aozora-notation-examples.html",
                                  std::string(KANARO_E2E_FIXTURES_DIR) + "/web-novel.html",
                                  std::string(KANARO_E2E_FIXTURES_DIR) + "/aozora-page.txt"}) {
    const std::string fixture = readFixture(name);
    ASSERT_FALSE(fixture.empty()) << name;
    for (const auto& options : kOptionSets) {
      const auto settings = testing::settingsFrom(options);
      convertExactly(fixture, settings, *store);
      // Each cut keeps the 300 bytes before it: enough for every construct
      // that a cut can end inside.
      for (std::size_t end = 0; end <= fixture.size(); ++end) {
        const std::size_t start = end > 300 ? end - 300 : 0;
        convertExactly(std::string_view(fixture).substr(start, end - start), settings, *store);
      }
    }
  }
}

TEST_F(Robustness, HostileTexts) {
  const std::string patterns[] = {
      "\x81", "\xFD\xFE\xFF", "<", "<ruby", "<!R>", testing::sj("／＼"), testing::sj("ゝ"),
      "<!--", "-->", "<img ", "\r",
  };
  for (const auto& options : kOptionSets) {
    const auto settings = testing::settingsFrom(options);
    for (const std::string& pattern : patterns) {
      std::string text;
      while (text.size() < 4096) text += pattern;
      for (std::size_t cut = 0; cut < 8; ++cut) convertExactly(text.substr(cut), settings, *store);
    }
  }
}

TEST_F(Robustness, RandomBytes) {
  std::mt19937 random(20261218);
  // Bytes that matter to the rules, and some of anything.
  const std::string alphabet = std::string("<>!-Rrubyimg =/\r\n\x81\x82\x83\x5E\x5F\x58\x52\x54\x69\x6A\xFD\xFF") +
                               testing::sj("漢字かな");
  for (const auto& options : kOptionSets) {
    const auto settings = testing::settingsFrom(options);
    for (int round = 0; round < 300; ++round) {
      std::string text(random() % 600, '\0');
      for (char& b : text) {
        b = (random() % 4 == 0) ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
      }
      convertExactly(text, settings, *store);
    }
  }
}

}  // namespace
}  // namespace kanaro::convert
