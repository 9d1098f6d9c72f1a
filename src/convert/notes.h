// Notation that is left out of plain text: bracketed notes ［＃…］ and the
// Aozora ruby ｜base《reading》.
#pragma once

#include "convert/chars_taken.h"
#include "convert/converter.h"

namespace kanaro::convert {

// With dropNotes on, ［＃ at p starts a note that is dropped up to and
// including the first ］ at a character boundary; a note left open drops
// the rest of the text. The separator check runs at every character of it.
// Example: 漢字［＃「漢字」に傍点］です writes 漢字です.
bool skipNote(Converter& cv);

// The characters skipNote can take: the ［ of ［＃.
inline constexpr text::Char kNoteOpeners[] = {text::kOpenSquareBracket};
inline constexpr CharsTaken kSkipNoteChars = CharsTaken::only(kNoteOpeners);

// With dropAozoraRuby on, ｜ is dropped, and 《 starts a reading that is
// dropped like a note, up to and including 》. The base stays as text.
// Example: ｜青空《あおぞら》 writes 青空.
bool skipAozoraRuby(Converter& cv);

// The characters skipAozoraRuby can take: ｜ and 《.
inline constexpr text::Char kAozoraRubyMarks[] = {text::kVerticalLine, text::kOpenDoubleAngle};
inline constexpr CharsTaken kSkipAozoraRubyChars = CharsTaken::only(kAozoraRubyMarks);

}  // namespace kanaro::convert
