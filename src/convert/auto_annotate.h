// Automatic annotation: a base that the ruby table holds, met again in plain
// text, is written as its reading, or under htmlRuby as a whole ruby.
#pragma once

#include <cstdint>

#include "convert/chars_taken.h"
#include "convert/converter.h"
#include "text/sjis.h"

namespace kanaro::convert {

// The gate on the character at p: annotationGate is on, and the byte at p
// reaches leadByteLimit, or is the '<' of an image tag ("<img "), or the
// character is ※.
bool passesFirstCharGate(const text::TextView& text, Pos p, const ConverterSettings& settings);

// The gate on the character after it, by minMatchChars: 1 lets every
// position through, 0 or less none; from 2 on, the bytes at p+2 and p+3 must
// be a kanji-class pair, one of the symbols ゛…＿, ゝ…｜ or ＋ and the rest of
// its row, or an ASCII byte (a tag, a line end, the end of the text).
// Example: 思い is stopped here (hiragana after 思), 漢字 is let through.
bool passesSecondCharGate(const text::TextView& text, Pos p, const ConverterSettings& settings);

// Writes the annotation of entry `entry`: readingPrefix, the reading and
// readingSuffix; under htmlRuby the entry's base and reading in the markup of
// the latest ruby's notation, between the prefix and the suffix.
void writeAnnotation(Converter& cv, std::int32_t entry);

// A case of the character chain, entered with p on a two-byte character or
// on the '<' of an image tag. When the text at p passes both gates and the
// converter's annotation search finds an entry, writes its annotation in
// place of the matched text (the base and any span element inside it or
// right after it) and leaves p on the last matched byte; otherwise
// declines, writing nothing. With readAozoraRuby on, a match that would
// reach into a ruby of the plain-text notation beginning after p is turned
// down, and the search is made again as if the text ended at that ruby.
// Never changes the ruby store.
// Example: with 漢字 → かんじ learned and D on, "漢字です" writes かんじです.
bool autoAnnotate(Converter& cv);

// For the scan: false when autoAnnotate is sure to decline at q: the
// character there fails a gate, or no base of the length a match needs
// begins with the text's bytes there (told by `heads`, the store's
// baseHeads(), with no walk of the index). True when it may not decline,
// and wherever a span element may begin within those bytes.
// Example: with only 漢字 learned, 漢字 at q gives true, 字は and 仮名 false.
bool mayAutoAnnotateAt(const text::TextView& text, Pos q, const store::BaseHeads& heads,
                       const ConverterSettings& settings);
// What mayAutoAnnotateAt gives where the common case holds: a match of two
// characters or more with annotationGate on, the byte at q reaching
// leadByteLimit, and four bytes of the text from q on, none of them a '<'
// after the first. REQUIRES: that case.
inline bool mayAutoAnnotateFour(const text::TextView& text, Pos q, const store::BaseHeads& heads,
                                const ConverterSettings& settings) {
  const std::uint8_t* d = text.data() + q;
  if (!heads.mayBeginHead(store::BaseHeads::headOf(d[0], d[1], d[2], d[3]))) return false;
  // The second character's gate: a kanji-class pair or an ASCII byte
  // passes; only characters of the symbol row may pass otherwise.
  return text::isKanjiClass(d[2], d[3], settings.kanjiLead, settings.kanjiTrail) || d[2] <= 0x7F ||
         (d[2] == text::kSymbolLead && passesSecondCharGate(text, q, settings));
}
// What mayAutoAnnotateAt gives, found quicker in the common case.
inline bool mayAutoAnnotate(const text::TextView& text, Pos q, const store::BaseHeads& heads,
                            const ConverterSettings& settings) {
  if (settings.minMatchChars >= 2 && settings.annotationGate && q >= 0 && q + 4 <= text.size()) {
    const std::uint8_t* d = text.data() + q;
    if (d[0] >= settings.leadByteLimit && d[1] != '<' && d[2] != '<' && d[3] != '<') {
      return mayAutoAnnotateFour(text, q, heads, settings);
    }
  }
  return mayAutoAnnotateAt(text, q, heads, settings);
}

// The characters autoAnnotate can take under the settings: those that pass
// the first character's gate, whatever a learned base begins with.
inline constexpr text::Char kAutoAnnotateAlso[] = {text::kReferenceMark};  // ※
inline CharsTaken autoAnnotateChars(const ConverterSettings& s) {
  return CharsTaken::fromLead(s.leadByteLimit, kAutoAnnotateAlso);
}

}  // namespace kanaro::convert
