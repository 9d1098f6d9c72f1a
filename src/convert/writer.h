// Writing to the output while a ruby's entry may be capturing: the Writer,
// and the writers that put one character through a conversion table.
#pragma once

#include <cstdint>

#include "store/ruby_store.h"
#include "text/char_ops.h"
#include "text/output.h"
#include "text/text_view.h"

namespace kanaro::convert {

using text::Pos;
using text::TextView;

// Appends to the output and, with `capture`, the same bytes in the same
// order to the entry being built in the ruby store.
class Writer {
 public:
  Writer(text::Output& out, store::RubyStore& store) : out_(out), store_(store) {}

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
  text::Output& out_;
  store::RubyStore& store_;
};

// Each writer writes the character at p, converted when its table holds it
// (the forms of text/char_ops.h) and unchanged otherwise, and captures the
// same bytes when asked. A lead byte right before the end of the text is
// written alone.

// Example: が writes か when `unvoice` is true, が when it is false.
void putUnvoiced(const TextView& text, Pos p, bool unvoice, bool capture, Writer& writer);
// Example: は writes ば; ば and う are written unchanged.
void putVoiced(const TextView& text, Pos p, bool capture, Writer& writer);
// Old character forms to new ones. Example: 對 writes 対, 漢 writes 漢.
inline void putNewForm(const TextView& text, Pos p, bool capture, Writer& writer) {
  if (const auto form = text::newForm(text, p)) {
    writer.putPair(form->lead, form->trail, capture);
  } else {
    writer.putChar(text, p, capture);
  }
}
// Katakana to hiragana; with `katakanizeBeforeChoon` on, a katakana followed
// by ー stays. Example: ヰ writes い, ヴ writes ヴ. Writes without capture.
inline void putHiragana(const TextView& text, Pos p, bool katakanizeBeforeChoon, Writer& writer) {
  if (const auto form = text::hiraganaForm(text, p, katakanizeBeforeChoon)) {
    writer.putPair(form->lead, form->trail, false);
  } else {
    writer.putChar(text, p, false);
  }
}
// Hiragana to katakana. Example: い writes イ, ゐ writes ゐ. Writes without capture.
void putKatakana(const TextView& text, Pos p, Writer& writer);

}  // namespace kanaro::convert
