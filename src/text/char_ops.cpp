#include "text/char_ops.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "text/table_data.h"
#include "text/tables.h"

namespace kanaro::text {
namespace {

bool inTable(const TextView& text, Pos p, CharTable table) {
  return lookup(table, text.at(p), text.at(p + 1)).has_value();
}

CharPair partnerOf(CharTable to, std::size_t index) { return {to[2 * index], to[2 * index + 1]}; }

// The partner in `to` of the character at p when `from` holds it.
std::optional<CharPair> formThrough(const TextView& text, Pos p, CharTable from, CharTable to) {
  if (const auto index = lookup(from, text.at(p), text.at(p + 1))) return partnerOf(to, *index);
  return std::nullopt;
}

// The katakana and hiragana tables pair one lead byte's characters with
// another's: a katakana's hiragana is found by its trail byte alone, in a
// directory of 256 made from the tables (0 where none is; the first entry
// of a trail byte wins, as lookup has it).
constexpr std::uint8_t kKatakanaTableLead = table_data::kKatakana[0];
constexpr std::uint8_t kHiraganaTableLead = table_data::kHiragana[0];
static_assert([] {
  for (std::size_t i = 0; i < std::size(table_data::kKatakana); i += 2) {
    if (table_data::kKatakana[i] != kKatakanaTableLead || table_data::kHiragana[i] != kHiraganaTableLead) return false;
    if (table_data::kHiragana[i + 1] == 0) return false;
  }
  return true;
}());
constexpr std::array<std::uint8_t, 256> kHiraganaTrailsMade = [] {
  std::array<std::uint8_t, 256> trails{};
  for (std::size_t i = 0; i < std::size(table_data::kKatakana); i += 2) {
    std::uint8_t& trail = trails[table_data::kKatakana[i + 1]];
    if (trail == 0) trail = table_data::kHiragana[i + 1];
  }
  return trails;
}();

}  // namespace

bool isSmallKana(const TextView& text, Pos p, bool smallKanaRule) {
  return smallKanaRule && inTable(text, p, smallKana);
}

bool isVoicedKana(const TextView& text, Pos p) { return inTable(text, p, voicedKana); }

bool isUnvoicedKana(const TextView& text, Pos p) { return inTable(text, p, unvoicedKana); }

std::optional<CharPair> unvoicedForm(const TextView& text, Pos p) {
  return formThrough(text, p, voicedKana, unvoicedKana);
}

std::optional<CharPair> voicedForm(const TextView& text, Pos p) {
  return formThrough(text, p, unvoicedKana, voicedKana);
}

static_assert(kKatakanaTableLead == kKatakanaLead && kHiraganaTableLead == kHiraganaLead);
constinit const std::array<std::uint8_t, 256> hiraganaTrails = kHiraganaTrailsMade;

std::optional<CharPair> katakanaForm(const TextView& text, Pos p) {
  return formThrough(text, p, hiraganaTable, katakanaTable);
}

bool isMarkOnlyReading(const TextView& text, Pos s, std::string_view closer, std::span<const std::string> markList) {
  // A mark is compared only with bytes of the text, so none takes in the
  // terminating zero byte; every step moves on by at least one byte, so the
  // test ends at the end of the text at the latest.
  const auto markAt = [&](Pos offset) -> const std::string* {
    const Pos left = text.size() - offset;
    for (const std::string& mark : markList) {
      if (!mark.empty() && static_cast<Pos>(mark.size()) <= left && text.matches(offset, mark)) { return &mark; }
    }
    return nullptr;
  };

  Pos offset = s;
  while (!text.matches(offset, closer)) {
    const std::string* mark = markAt(offset);
    if (mark == nullptr) return false;
    offset += static_cast<Pos>(mark->size());
  }
  return true;
}

bool isAreReading(std::string_view reading) { return reading == "\x82\xA0\x82\xEA"; }  // あれ

bool isKatakanaWord(std::string_view reading) {
  for (std::size_t i = 0; i < reading.size(); i += 2) {
    // A lone last byte has no second byte within the string.
    if (i + 1 == reading.size()) return false;
    const auto b1 = static_cast<std::uint8_t>(reading[i]);
    const auto b2 = static_cast<std::uint8_t>(reading[i + 1]);
    const bool katakana = b1 == 0x83 && b2 <= 0x96;  // up to ヶ
    const bool symbol = b1 == 0x81 && b2 <= 0x5B;    // up to ー
    if (!katakana && !symbol) return false;
  }
  return true;
}

}  // namespace kanaro::text
