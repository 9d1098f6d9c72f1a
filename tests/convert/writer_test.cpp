#include "convert/writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/sjis.h"

namespace kanaro::convert {
namespace {

using testing::sj;
using testing::utf8;

// What one writer call put out, and what it captured into the entry being
// built (the entry's base, read back after endBase).
struct Written {
  std::string output;
  std::string captured;
};

Written runWriter(const std::function<void(Writer&)>& write) {
  text::StringSink sink;
  auto store = std::make_unique<store::RubyStore>();
  {
    text::Output out(sink);
    Writer writer(out, *store);
    store->beginEntry();
    write(writer);
    out.flush();
  }
  store->endBase();
  return {sink.bytes, std::string(store->currentBase())};
}

// Every writer, called on the character at p, with capture on or off where
// the writer takes it.
using WriterCall = std::function<void(const TextView&, Pos, bool capture, Writer&)>;

const struct {
  const char* name;
  WriterCall call;
  bool captures;  // takes a capture argument
} kWriters[] = {
    {"putUnvoiced", [](const TextView& t, Pos p, bool c, Writer& w) { putUnvoiced(t, p, true, c, w); }, true},
    {"putUnvoiced unchanged", [](const TextView& t, Pos p, bool c, Writer& w) { putUnvoiced(t, p, false, c, w); },
     true},
    {"putVoiced", [](const TextView& t, Pos p, bool c, Writer& w) { putVoiced(t, p, c, w); }, true},
    {"putNewForm", [](const TextView& t, Pos p, bool c, Writer& w) { putNewForm(t, p, c, w); }, true},
    {"putHiragana", [](const TextView& t, Pos p, bool, Writer& w) { putHiragana(t, p, true, w); }, false},
    {"putKatakana", [](const TextView& t, Pos p, bool, Writer& w) { putKatakana(t, p, w); }, false},
};

// Each writer on a character its table converts, one it leaves, and the
// switches the writers take.
TEST(Writers, WriteTheFormOrTheCharacter) {
  const struct {
    const char* name;
    WriterCall call;
    const char* text;
    const char* expected;
  } kCases[] = {
      {"unvoiced", kWriters[0].call, "が", "か"},
      {"unvoiced, not in the table", kWriters[0].call, "ぱ", "ぱ"},
      {"not asked to unvoice", kWriters[1].call, "が", "が"},
      {"voiced", kWriters[2].call, "は", "ば"},
      {"voiced, not in the table", kWriters[2].call, "う", "う"},
      {"new form", kWriters[3].call, "對", "対"},
      {"new form, not in the table", kWriters[3].call, "漢", "漢"},
      {"hiragana", kWriters[4].call, "カ", "か"},
      {"katakana before ー stays", kWriters[4].call, "カー", "カ"},
      {"katakana before ー, rule off", [](const TextView& t, Pos p, bool, Writer& w) { putHiragana(t, p, false, w); },
       "カー", "か"},
      {"katakana", kWriters[5].call, "い", "イ"},
      {"katakana, not in the table", kWriters[5].call, "ゐ", "ゐ"},
  };
  for (const auto& c : kCases) {
    const std::string bytes = sj(c.text);
    const TextView text(bytes);
    const Written w = runWriter([&](Writer& writer) { c.call(text, 0, false, writer); });
    EXPECT_EQ(utf8(w.output), c.expected) << c.name;
  }
}

TEST(Writers, CaptureExactlyTheBytesTheyWrite) {
  // Characters each writer converts, and characters it leaves.
  const char* const kTexts[] = {"が", "は", "對", "カ", "い", "漢"};
  for (const auto& writer : kWriters) {
    for (const char* t : kTexts) {
      const std::string bytes = sj(t);
      const TextView text(bytes);
      const Written on = runWriter([&](Writer& w) { writer.call(text, 0, true, w); });
      const Written off = runWriter([&](Writer& w) { writer.call(text, 0, false, w); });
      EXPECT_EQ(on.output.size(), 2u) << writer.name << " " << t;
      EXPECT_EQ(on.output, off.output) << writer.name << " " << t;
      EXPECT_EQ(on.captured, writer.captures ? on.output : "") << writer.name << " " << t;
      EXPECT_EQ(off.captured, "") << writer.name << " " << t;
    }
  }
}

TEST(Writers, WriteOnlyTheCharacterAtP) {
  const std::string bytes = sj("あ對が");
  const TextView text(bytes);
  const Written w = runWriter([&](Writer& writer) { putNewForm(text, 2, true, writer); });
  EXPECT_EQ(utf8(w.output), "対");
  EXPECT_EQ(utf8(w.captured), "対");
}

TEST(Writers, WriteALeadByteBeforeTheEndOfTheTextAlone) {
  // The lead byte of a character whose trail byte the text does not hold,
  // alone and after a whole character.
  const std::string lone = sj("が").substr(0, 1);
  const struct {
    std::string text;
    Pos p;
  } kCases[] = {
      {lone, 0},
      {sj("が") + lone, 2},
      {sj("對").substr(0, 1), 0},
      {sj("カ").substr(0, 1), 0},
      {sj("い").substr(0, 1), 0},
  };
  for (const auto& writer : kWriters) {
    for (const auto& c : kCases) {
      const TextView text(c.text);
      const Written w = runWriter([&](Writer& out) { writer.call(text, c.p, true, out); });
      const std::string expected = c.text.substr(static_cast<std::size_t>(c.p));
      EXPECT_EQ(w.output, expected) << writer.name << " " << utf8(c.text);
      EXPECT_EQ(w.captured, writer.captures ? expected : "") << writer.name << " " << utf8(c.text);
    }
  }
}

TEST(Writers, StopAtTheZeroByteThatEndsTheText) {
  // A text that ends in a lead byte, with bytes after its terminating zero.
  std::string buffer = sj("が").substr(0, 1);
  buffer += '\0';
  buffer += sj("が").substr(1);
  const TextView text(buffer);
  for (const auto& writer : kWriters) {
    const Written w = runWriter([&](Writer& out) { writer.call(text, 0, false, out); });
    EXPECT_EQ(w.output, buffer.substr(0, 1)) << writer.name;
  }
}

}  // namespace
}  // namespace kanaro::convert
