#include "convert/notes.h"

#include "convert/scan.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

// ［＃, which opens a note.
constexpr auto kNoteOpen = text::spell(text::kOpenSquareBracket, text::kNumberSign);

// Drops the text from `from` up to and including the character `closer`,
// walking character by character so that the closer is found only at a
// character boundary. Leaves p on the closer's last byte, or on the
// terminating zero byte.
void dropUpTo(Converter& cv, Pos from, text::Char closer) {
  for (Pos q = from;;) {
    checkSeparator(cv, q);
    const std::uint8_t b = cv.text.at(q);
    if (text::isLeadByte(b)) {
      if (cv.text.isPair(q, closer)) {
        cv.p = q + 1;
        return;
      }
      q += 2;
    } else if (b == 0) {
      return cv.endScan();
    } else {
      ++q;
    }
  }
}

}  // namespace

bool skipNote(Converter& cv) {
  if (!cv.settings.dropNotes || !cv.text.matches(cv.p, kNoteOpen)) return false;
  dropUpTo(cv, cv.p + static_cast<Pos>(kNoteOpen.size()), text::kCloseSquareBracket);  // ］
  return true;
}

bool skipAozoraRuby(Converter& cv) {
  if (!cv.settings.dropAozoraRuby) return false;
  if (cv.text.isPair(cv.p, text::kVerticalLine)) {  // ｜
    ++cv.p;
    return true;
  }
  if (cv.text.isPair(cv.p, text::kOpenDoubleAngle)) {  // 《
    dropUpTo(cv, cv.p + 2, text::kCloseDoubleAngle);   // 》
    return true;
  }
  return false;
}

}  // namespace kanaro::convert
