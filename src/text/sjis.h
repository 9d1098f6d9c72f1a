// Byte and character classes of Shift-JIS (code page 932) text.
#pragma once

#include <cstdint>

#include "text/chars.h"

namespace kanaro::text {

// 0x81-0x9F and 0xE0-0xFF; 0xFD-0xFF count as lead bytes too.
constexpr bool isLeadByte(std::uint8_t b) { return (b > 128 && b < 160) || b > 223; }

// ぁ to ん: the hiragana of lead byte 0x82.
constexpr bool isHiragana(std::uint8_t b1, std::uint8_t b2) { return inRange(b1, b2, kHiraganaSmallA, kHiraganaN); }

// A pair whose first byte is above kanjiLead, or equal to it with the second
// at or above kanjiTrail. With the defaults: everything from ァ (0x8340) up.
// The limits are 32-bit values (settings kanjiLead, kanjiTrail) compared
// with byte values as such.
inline bool isKanjiClass(std::uint8_t b1, std::uint8_t b2, std::int32_t kanjiLead, std::int32_t kanjiTrail) {
  return b1 > kanjiLead || (b1 == kanjiLead && b2 >= kanjiTrail);
}

// A byte at or above `leadByteLimit` (setting leadByteLimit, option X).
inline bool reachesLeadByteLimit(std::uint8_t b, std::int32_t leadByteLimit) { return b >= leadByteLimit; }

}  // namespace kanaro::text
