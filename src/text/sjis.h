// Byte and character classes of Shift-JIS (code page 932) text.
#pragma once

#include <cstdint>

#include "settings/converter_settings.h"
#include "text/chars.h"

namespace kanaro::text {

// 0x81-0x9F and 0xE0-0xFF; 0xFD-0xFF count as lead bytes too.
constexpr bool isLeadByte(std::uint8_t b) { return (b > 128 && b < 160) || b > 223; }

// ぁ to ん: the hiragana of lead byte 0x82.
constexpr bool isHiragana(std::uint8_t b1, std::uint8_t b2) {
  return inRange(b1, b2, kHiraganaSmallA, kHiraganaN);
}

// A pair whose first byte is above kanjiLead, or equal to it with the second
// at or above kanjiTrail. With the defaults: everything from ァ (0x8340) up.
// The settings are 32-bit values compared with byte values as such.
inline bool isKanjiClass(std::uint8_t b1, std::uint8_t b2, const ConverterSettings& s) {
  return b1 > s.kanjiLead || (b1 == s.kanjiLead && b2 >= s.kanjiTrail);
}

// A byte at or above leadByteLimit (option X).
inline bool reachesLeadByteLimit(std::uint8_t b, const ConverterSettings& s) {
  return b >= s.leadByteLimit;
}

}  // namespace kanaro::text
