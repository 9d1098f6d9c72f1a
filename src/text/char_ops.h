// Tests that classify one character or one string, and writers that put one
// character into the output through a conversion table. Every operation is
// given a position p in a text and reads the bytes it names there.
#pragma once

#include <cstdint>
#include <string_view>

#include "settings/converter_settings.h"
#include "store/ruby_store.h"
#include "text/output.h"
#include "text/text_view.h"

namespace kanaro::text {

// Appends to the output and, with `capture`, the same bytes in the same
// order to the entry being built in the ruby store.
class Writer {
 public:
  Writer(Output& out, store::RubyStore& store) : out_(out), store_(store) {}

  void put(std::uint8_t b, bool capture) {
    out_.put(b);
    if (capture) store_.captureByte(b);
  }
  void putPair(std::uint8_t b1, std::uint8_t b2, bool capture) {
    put(b1, capture);
    put(b2, capture);
  }
  // The character at p unchanged: its two bytes, or the lead byte alone
  // when the text ends right after it.
  void putChar(const TextView& text, Pos p, bool capture) {
    put(text.at(p), capture);
    if (p + 1 < text.size()) put(text.at(p + 1), capture);
  }

 private:
  Output& out_;
  store::RubyStore& store_;
};

// True when smallKanaRule is on and the character at p is in smallKana
// (） and the small kana ぁ…ゎ ァ…ヮ; not っ ッ ヵ ヶ).
bool isSmallKana(const TextView& text, Pos p, const ConverterSettings& settings);
// True when the character at p is in voicedKana (が…ぼ ガ…ボ).
bool isVoicedKana(const TextView& text, Pos p);
// True when the character at p is in unvoicedKana (か…ほ カ…ホ).
bool isUnvoicedKana(const TextView& text, Pos p);

// Each writer writes the character at p, converted when the table holds it
// and unchanged otherwise, and captures the same bytes when asked. A lead
// byte right before the end of the text is written alone.

// Example: が writes か when `unvoice` is true, が when it is false.
void putUnvoiced(const TextView& text, Pos p, bool unvoice, bool capture, Writer& writer);
// Example: は writes ば; ば and う are written unchanged.
void putVoiced(const TextView& text, Pos p, bool capture, Writer& writer);
// Old character forms to new ones. Example: 對 writes 対, 漢 writes 漢.
void putNewForm(const TextView& text, Pos p, bool capture, Writer& writer);
// Katakana to hiragana; with katakanizeBeforeChoon on, a katakana followed by
// ー stays. Example: ヰ writes い, ヴ writes ヴ. Writes without capture.
void putHiragana(const TextView& text, Pos p, const ConverterSettings& settings, Writer& writer);
// Hiragana to katakana. Example: い writes イ, ゐ writes ゐ. Writes without capture.
void putKatakana(const TextView& text, Pos p, Writer& writer);

// True when the text from s up to `closer` is a sequence of markList marks,
// tried in list order with no backtracking. An empty reading is mark-only;
// one that reaches the end of the text without its closer is not. Empty
// marks never match.
bool isMarkOnlyReading(const TextView& text, Pos s, std::string_view closer,
                       const ConverterSettings& settings);
// The two string tests take a captured reading without its terminating zero
// byte (as RubyStore hands it out) and read nothing beyond it.

// True when the captured reading is exactly あれ.
bool isAreReading(std::string_view reading);
// True when the captured reading holds only katakana ァ…ヶ and the symbols
// 0x8140-0x815B (read in pairs, so 0x81 or 0x83 with a second byte below
// 0x40 passes too). The empty string passes; a one-byte character, or a lone
// last byte, fails. Example: カタ・カナ passes, かな fails.
bool isKatakanaWord(std::string_view reading);

}  // namespace kanaro::text
