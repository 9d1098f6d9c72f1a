#include "convert/plain_char.h"

namespace kanaro::convert {
namespace {

// つ before た ち つ て と becomes っ.
bool isSmallTsuBefore(std::uint8_t b1, std::uint8_t b2) {
  return b1 == 0x82 && (b2 == 0xBD || b2 == 0xBF || b2 == 0xC2 || b2 == 0xC4 || b2 == 0xC6);
}

// The modern kana for the historical spelling at p after a kanji, or 0.
std::uint8_t modernKanaTrail(const Converter& cv) {
  const std::uint8_t b1 = cv.byte();
  const std::uint8_t b2 = cv.byte(1);
  if (b1 == 0x82) {
    switch (b2) {
      case 0xC2: return isSmallTsuBefore(cv.byte(2), cv.byte(3)) ? 0xC1 : 0;  // つ → っ
      case 0xD0: return 0xA2;                                               // ひ → い
      case 0xD3: return 0xA4;                                               // ふ → う
      case 0xD6: return 0xA6;                                               // へ → え
      case 0xD9: return 0xA8;                                               // ほ → お
      default: return 0;
    }
  }
  if (b1 == 0x83 && (b2 == 0x62 || b2 == 0x63)) return 0xC1;  // ッ ツ → っ
  return 0;
}

}  // namespace

bool writePlainChar(Converter& cv) {
  const ConverterSettings& s = cv.settings;
  if (s.dropTags && cv.byte() == '<') {
    // An image tag that no annotation took.
    while (cv.byte() != '>') {
      if (cv.byte() == 0) {
        cv.endScan();
        break;
      }
      ++cv.p;
    }
    return true;
  }
  // Only the byte two places back is looked at: normally the lead byte of
  // the kanji before.
  if (s.modernizeKana && cv.byte(-2) >= 0x88) {
    if (const std::uint8_t trail = modernKanaTrail(cv)) {
      cv.writer.putPair(0x82, trail, false);
      ++cv.p;
      return true;
    }
  }
  if (s.katakanizeBeforeChoon && cv.byte() == 0x82 && cv.byte(1) >= 0x9F && cv.byte(1) <= 0xF1 &&
      cv.text.isPair(cv.p + 2, 0x81, 0x5B)) {
    putKatakana(cv.text, cv.p, cv.writer);
    cv.writer.putPair(0x81, 0x5B, false);
    cv.p += 3;
    return true;
  }
  if (s.modernizeCharacters) {
    putNewForm(cv.text, cv.p, false, cv.writer);
  } else {
    cv.writer.putChar(cv.text, cv.p, false);
  }
  ++cv.p;
  return true;
}

bool writesUnchanged(std::uint8_t lead, const ConverterSettings& s) {
  if (s.modernizeCharacters) return false;
  if (s.modernizeKana && (lead == 0x82 || lead == 0x83)) return false;
  if (s.katakanizeBeforeChoon && lead == 0x82) return false;
  return true;
}

}  // namespace kanaro::convert
