// The characters a case of the character chain can take. Each converter
// names its own beside its declaration; the scan copies every other
// character past the case without calling it.
#pragma once

#include <cstdint>
#include <span>

#include "text/chars.h"

namespace kanaro::convert {

class CharsTaken {
 public:
  // Every two-byte character.
  static constexpr CharsTaken all() { return CharsTaken(Kind::all, 0, {}); }
  // Every two-byte character whose lead byte is `lead`.
  static constexpr CharsTaken withLead(std::uint8_t lead) { return CharsTaken(Kind::lead, lead, {}); }
  // Only the listed characters.
  static constexpr CharsTaken only(std::span<const text::Char> chars) { return CharsTaken(Kind::listed, 0, chars); }
  // Every two-byte character whose lead byte is `lead` or above, and the
  // listed ones.
  static constexpr CharsTaken fromLead(std::int32_t lead, std::span<const text::Char> also) {
    return CharsTaken(Kind::fromLead, lead, also);
  }
  // Every character of the kanji rows (lead bytes from that of 亜 on) and
  // the listed characters.
  static constexpr CharsTaken kanjiAnd(std::span<const text::Char> chars) { return CharsTaken(Kind::kanji, 0, chars); }

  // True for a character the case may take.
  constexpr bool contains(text::Char c) const {
    switch (kind_) {
      case Kind::all: return true;
      case Kind::lead: return c.lead == lead_;
      case Kind::fromLead:
        if (c.lead >= lead_) return true;
        [[fallthrough]];
      case Kind::kanji:
        if (kind_ == Kind::kanji && isKanjiLead(c.lead)) return true;
        [[fallthrough]];
      case Kind::listed:
        for (const text::Char listed : chars_) {
          if (listed == c) return true;
        }
        return false;
    }
    return false;
  }
  // True when the case may take every character of lead byte `lead`.
  constexpr bool takesWholeLead(std::uint8_t lead) const {
    return kind_ == Kind::all || (kind_ == Kind::lead && lead == lead_) || (kind_ == Kind::fromLead && lead >= lead_) ||
           (kind_ == Kind::kanji && isKanjiLead(lead));
  }
  // The listed characters; empty unless made by only(), fromLead() or
  // kanjiAnd().
  constexpr std::span<const text::Char> listed() const { return chars_; }

 private:
  enum class Kind { all, lead, fromLead, kanji, listed };
  static constexpr bool isKanjiLead(std::uint8_t lead) {
    return (lead >= text::kFirstKanji.lead && lead <= 0x9F) || (lead >= 0xE0 && lead <= text::kLastKanjiLead);
  }
  constexpr CharsTaken(Kind kind, std::int32_t lead, std::span<const text::Char> chars)
      : kind_(kind), lead_(lead), chars_(chars) {}

  Kind kind_;
  std::int32_t lead_;
  std::span<const text::Char> chars_;
};

}  // namespace kanaro::convert
