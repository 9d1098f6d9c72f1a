#include "convert/auto_annotate.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "convert/aozora_ruby_reader.h"
#include "convert/markup_set.h"
#include "text/sjis.h"

namespace kanaro::convert {

bool passesFirstCharGate(const text::TextView& text, Pos p, const ConverterSettings& s) {
  if (!s.annotationGate) return false;
  const std::uint8_t c = text.at(p);
  return text::reachesLeadByteLimit(c, s.leadByteLimit) || (c == '<' && text.matches(p + 1, "img ")) ||
         text.isPair(p, text::kReferenceMark);  // ※
}

bool passesSecondCharGate(const text::TextView& text, Pos p, const ConverterSettings& s) {
  if (s.minMatchChars == 1) return true;
  if (s.minMatchChars <= 0) return false;
  const std::uint8_t b1 = text.at(p + 2);
  const std::uint8_t b2 = text.at(p + 3);
  return text::isKanjiClass(b1, b2, s.kanjiLead, s.kanjiTrail) ||
         text::inRange(b1, b2, text::kVoicedMark, text::kLowLine) ||           // ゛ ゜ ´ ｀ ¨ ＾ ￣ ＿
         text::inRange(b1, b2, text::kHiraganaRepeat, text::kVerticalLine) ||  // ゝ ゞ 〃 … ∥ ｜
         (b1 == text::kSymbolLead && b2 >= text::kPlus.trail) ||  // ＋ and the rest of the row, ※ among them
         b1 <= 0x7F;                                              // ASCII, a line end, the end of the text
}

bool mayAutoAnnotateAt(const text::TextView& text, Pos q, const store::BaseHeads& heads, const ConverterSettings& s) {
  if (!passesFirstCharGate(text, q, s) || !passesSecondCharGate(text, q, s)) return false;
  // A base of at least 2 * minMatchChars bytes is needed (acceptsMatch);
  // a span element may begin before any of its bytes but the first.
  const std::uint8_t b0 = text.at(q);
  const std::uint8_t b1 = text.at(q + 1);
  if (s.minMatchChars == 1) return b1 == '<' || heads.mayBeginPair(b0, b1);
  const std::uint8_t b2 = text.at(q + 2);
  const std::uint8_t b3 = text.at(q + 3);
  if (b1 == '<' || b2 == '<' || b3 == '<') return true;
  return heads.mayBeginHead(store::BaseHeads::headOf(b0, b1, b2, b3));
}

namespace {

// A piece of markup with room to be read kShortMove bytes at a time.
struct PaddedPiece {
  std::array<std::uint8_t, text::kShortMove> bytes{};
  std::size_t size = 0;
};
constexpr PaddedPiece padded(std::string_view piece) {
  PaddedPiece padded;
  for (std::size_t i = 0; i < piece.size(); ++i) padded.bytes[i] = static_cast<std::uint8_t>(piece[i]);
  padded.size = piece.size();
  return padded;
}
struct PaddedMarkup {
  PaddedPiece open, middle, close;
};
constexpr PaddedMarkup paddedMarkupOf(Notation notation) {
  const MarkupSet& markup = markupSetOf(notation);
  return {padded(markup.open), padded(markup.middle), padded(markup.close)};
}
constexpr std::array<PaddedMarkup, 3> kPaddedMarkups = {paddedMarkupOf(Notation::paren), paddedMarkupOf(Notation::html),
                                                        paddedMarkupOf(Notation::aozora)};
static_assert([] {
  for (const MarkupSet& markup : markupSets) {
    if (markup.open.size() > text::kShortMove || markup.middle.size() > text::kShortMove ||
        markup.close.size() > text::kShortMove)
      return false;
  }
  return true;
}());

// Puts `length` bytes from `from`, of which kShortMove may be read, at `to`
// with one move of kShortMove; gives the end of what was put.
std::uint8_t* putShort(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  std::memcpy(to, from, text::kShortMove);
  return to + length;
}

// writeAnnotation under htmlRuby with no prefix or suffix, as a page with
// ruby is written, in one piece of the output's buffer: the markup and the
// stored base and reading are each put with one move. False, having
// written nothing, when the base or the reading is too long for that or
// the buffer has no room.
bool writeWholeRuby(Converter& cv, std::int32_t entry) {
  const std::string_view base = cv.store.base(entry);
  const std::string_view reading = cv.store.reading(entry);
  if (base.size() > text::kShortMove || reading.size() > text::kShortMove) return false;
  // Each of the five moves begins where the pieces before it end, at most
  // four times kShortMove on, and moves kShortMove bytes.
  std::uint8_t* to = cv.out.spaceFor(5 * text::kShortMove);
  if (to == nullptr) return false;
  static_assert(store::RubyStore::kReadableText >= text::kShortMove);
  const PaddedMarkup& markup = kPaddedMarkups[static_cast<std::size_t>(cv.currentMarkupSet)];
  to = putShort(to, markup.open.bytes.data(), markup.open.size);
  to = putShort(to, reinterpret_cast<const std::uint8_t*>(base.data()), base.size());
  to = putShort(to, markup.middle.bytes.data(), markup.middle.size);
  to = putShort(to, reinterpret_cast<const std::uint8_t*>(reading.data()), reading.size());
  to = putShort(to, markup.close.bytes.data(), markup.close.size);
  cv.out.advanceTo(to);
  return true;
}

}  // namespace

void writeAnnotation(Converter& cv, std::int32_t entry) {
  const ConverterSettings& s = cv.settings;
  // The reading alone, as most runs write it.
  if (!s.htmlRuby && s.readingPrefix.empty() && s.readingSuffix.empty()) return cv.writeStored(cv.store.reading(entry));
  if (s.htmlRuby && s.readingPrefix.empty() && s.readingSuffix.empty() && writeWholeRuby(cv, entry)) return;
  cv.write(s.readingPrefix);
  if (s.htmlRuby) {
    const MarkupSet& markup = markupSetOf(cv.currentMarkupSet);
    cv.write(markup.open);
    cv.writeStored(cv.store.base(entry));
    cv.write(markup.middle);
    cv.writeStored(cv.store.reading(entry));
    cv.write(markup.close);
  } else {
    cv.writeStored(cv.store.reading(entry));
  }
  cv.write(s.readingSuffix);
}

namespace {

// Whether both gates pass, told by a look at four bytes where a character
// that reaches leadByteLimit comes before one of the kanji class, as most
// do where the scan sends them here.
bool passesGates(const text::TextView& text, Pos p, const ConverterSettings& s) {
  if (s.annotationGate && s.minMatchChars >= 1 && p >= 0 && p + 4 <= text.size()) {
    const std::uint8_t* d = text.data() + p;
    if (text::reachesLeadByteLimit(d[0], s.leadByteLimit) &&
        (s.minMatchChars == 1 || text::isKanjiClass(d[2], d[3], s.kanjiLead, s.kanjiTrail))) {
      return true;
    }
  }
  return passesFirstCharGate(text, p, s) && passesSecondCharGate(text, p, s);
}

}  // namespace

bool autoAnnotate(Converter& cv) {
  const ConverterSettings& s = cv.settings;
  if (!passesGates(cv.text, cv.p, s)) return false;
  auto match = cv.annotationSearch(cv.text, cv.p, cv.store, s);
  if (match && s.readAozoraRuby) {
    // A plain-text ruby's base is not plain text: the match must end before
    // the ruby, as if the text ended there.
    if (const auto ruby = aozoraRubyWithin(cv, cv.p, cv.p + match->length())) {
      match = cv.annotationSearch(cv.text.upTo(*ruby), cv.p, cv.store, s);
    }
  }
  if (!match) return false;
  writeAnnotation(cv, match->entry);
  // The matched text itself is not written; the scan goes on after it.
  cv.p += match->length() - 1;
  return true;
}

}  // namespace kanaro::convert
