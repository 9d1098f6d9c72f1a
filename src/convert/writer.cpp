/*
 * Writes one character through a conversion table; the three public functions differ in the table
 * they ask and share putForm, which falls back to the unchanged character.
 */
#include "convert/writer.h"

#include <optional>

namespace kanaro::convert {
namespace {

// The form when there is one, the character at p unchanged otherwise.
void putForm(const std::optional<text::CharPair>& form, const TextView& text, Pos p, bool capture, Writer& writer) {
  if (form) {
    writer.putPair(form->lead, form->trail, capture);
  } else {
    writer.putChar(text, p, capture);
  }
}

}  // namespace

void putUnvoiced(const TextView& text, Pos p, bool unvoice, bool capture, Writer& writer) {
  // With `unvoice` off the table is not consulted, so the character passes through even when it
  // has an unvoiced form.
  if (!unvoice) {
    writer.putChar(text, p, capture);
    return;
  }
  putForm(text::unvoicedForm(text, p), text, p, capture, writer);
}

void putVoiced(const TextView& text, Pos p, bool capture, Writer& writer) {
  putForm(text::voicedForm(text, p), text, p, capture, writer);
}

void putKatakana(const TextView& text, Pos p, Writer& writer) {
  putForm(text::katakanaForm(text, p), text, p, false, writer);
}

}  // namespace kanaro::convert
