// Notation that is left out of plain text: bracketed notes ［＃…］ and the
// Aozora ruby ｜base《reading》.
#pragma once

#include "convert/converter.h"

namespace kanaro::convert {

// With dropNotes on, ［＃ at p starts a note that is dropped up to and
// including the first ］ at a character boundary; a note left open drops
// the rest of the text. The separator check runs at every character of it.
// Example: 漢字［＃「漢字」に傍点］です writes 漢字です.
bool skipNote(Converter& cv);

// With dropAozoraRuby on, ｜ is dropped, and 《 starts a reading that is
// dropped like a note, up to and including 》. The base stays as text.
// Example: ｜青空《あおぞら》 writes 青空.
bool skipAozoraRuby(Converter& cv);

}  // namespace kanaro::convert
