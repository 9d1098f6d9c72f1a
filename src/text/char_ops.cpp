#include "text/char_ops.h"

#include <cstddef>

#include "text/tables.h"

namespace kanaro::text {
namespace {

constexpr std::uint8_t kChoonLead = 0x81;  // ー
constexpr std::uint8_t kChoonTrail = 0x5B;

bool inTable(const TextView& text, Pos p, CharTable table) {
  return lookup(table, text.at(p), text.at(p + 1)).has_value();
}

void putPartner(CharTable to, std::size_t index, bool capture, Writer& writer) {
  writer.putPair(to[2 * index], to[2 * index + 1], capture);
}

// Writes the partner in `to` of the character at p when `from` holds it, and
// the character unchanged otherwise. A lead byte right before the end of the
// text pairs with the zero byte there, which no entry holds, so it is written
// alone by the unchanged path.
void putThrough(const TextView& text, Pos p, CharTable from, CharTable to, bool capture,
                Writer& writer) {
  if (const auto index = lookup(from, text.at(p), text.at(p + 1))) {
    putPartner(to, *index, capture, writer);
  } else {
    writer.putChar(text, p, capture);
  }
}

}  // namespace

bool isSmallKana(const TextView& text, Pos p, const ConverterSettings& settings) {
  return settings.smallKanaRule != 0 && inTable(text, p, smallKana);
}

bool isVoicedKana(const TextView& text, Pos p) { return inTable(text, p, voicedKana); }

bool isUnvoicedKana(const TextView& text, Pos p) { return inTable(text, p, unvoicedKana); }

void putUnvoiced(const TextView& text, Pos p, bool unvoice, bool capture, Writer& writer) {
  if (!unvoice) {
    writer.putChar(text, p, capture);
    return;
  }
  putThrough(text, p, voicedKana, unvoicedKana, capture, writer);
}

void putVoiced(const TextView& text, Pos p, bool capture, Writer& writer) {
  putThrough(text, p, unvoicedKana, voicedKana, capture, writer);
}

void putNewForm(const TextView& text, Pos p, bool capture, Writer& writer) {
  putThrough(text, p, oldForms, newForms, capture, writer);
}

void putHiragana(const TextView& text, Pos p, const ConverterSettings& settings, Writer& writer) {
  const auto index = lookup(katakanaTable, text.at(p), text.at(p + 1));
  const bool keepBeforeChoon =
      settings.katakanizeBeforeChoon != 0 && text.isPair(p + 2, kChoonLead, kChoonTrail);
  if (index && !keepBeforeChoon) {
    putPartner(hiraganaTable, *index, false, writer);
  } else {
    writer.putChar(text, p, false);
  }
}

void putKatakana(const TextView& text, Pos p, Writer& writer) {
  putThrough(text, p, hiraganaTable, katakanaTable, false, writer);
}

bool isMarkOnlyReading(const TextView& text, Pos s, std::string_view closer,
                       const ConverterSettings& settings) {
  // A mark is compared only with bytes of the text, so none takes in the
  // terminating zero byte; every step moves on by at least one byte, so the
  // test ends at the end of the text at the latest.
  const auto markAt = [&](Pos offset) -> const std::string* {
    const Pos left = text.size() - offset;
    for (const std::string& mark : settings.markList) {
      if (!mark.empty() && static_cast<Pos>(mark.size()) <= left && text.matches(offset, mark)) {
        return &mark;
      }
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
