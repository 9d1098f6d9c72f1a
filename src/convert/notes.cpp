#include "convert/notes.h"

#include "convert/scan.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

// Drops the text from `from` up to and including the character 0x81
// `closerTrail`, walking character by character so that the closer is
// found only at a character boundary. Leaves p on the closer's last byte,
// or on the terminating zero byte.
void dropUpTo(Converter& cv, Pos from, std::uint8_t closerTrail) {
  for (Pos q = from;;) {
    checkSeparator(cv, q);
    const std::uint8_t b = cv.text.at(q);
    if (text::isLeadByte(b)) {
      if (b == 0x81 && cv.text.at(q + 1) == closerTrail) {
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
  if (!cv.settings.dropNotes || !cv.text.matches(cv.p, "\x81\x6D\x81\x94")) return false;  // ［＃
  dropUpTo(cv, cv.p + 4, 0x6E);                                                           // ］
  return true;
}

bool skipAozoraRuby(Converter& cv) {
  if (!cv.settings.dropAozoraRuby) return false;
  if (cv.text.isPair(cv.p, 0x81, 0x62)) {  // ｜
    ++cv.p;
    return true;
  }
  if (cv.text.isPair(cv.p, 0x81, 0x73)) {  // 《
    dropUpTo(cv, cv.p + 2, 0x74);          // 》
    return true;
  }
  return false;
}

}  // namespace kanaro::convert
