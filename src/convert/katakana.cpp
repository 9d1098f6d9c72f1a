#include "convert/katakana.h"

namespace kanaro::convert {
namespace {

// The second bytes of ァ ィ ゥ ェ ォ ャ ュ ョ.
bool isSmallKatakanaTrail(std::uint8_t b) {
  switch (b) {
    case 0x40: case 0x42: case 0x44: case 0x46: case 0x48: case 0x83: case 0x85: case 0x87:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool hiraganizeKatakana(Converter& cv) {
  if (!cv.settings.katakanaToHiragana || cv.byte() != 0x83 || cv.byte(1) > 0x93) return false;

  if (cv.byte(-2) == 0x83 && cv.byte(-1) == 0x94 && isSmallKatakanaTrail(cv.byte(1))) {
    // ヴァ ヴィ …: the small kana stays.
    cv.writer.putPair(cv.byte(), cv.byte(1), false);
    ++cv.p;
  } else if (cv.byte(2) == 0x83 && isSmallKatakanaTrail(cv.byte(3)) && cv.text.isPair(cv.p + 4, 0x81, 0x5B)) {
    // チェー シャー …: all three characters stay.
    for (Pos i = 0; i < 6; ++i) cv.write(cv.byte(i));
    cv.p += 5;
  } else {
    putHiragana(cv.text, cv.p, cv.settings.katakanizeBeforeChoon != 0, cv.writer);
    ++cv.p;
  }
  return true;
}

}  // namespace kanaro::convert
