#include "convert/annotation_search.h"

#include "text/sjis.h"

namespace kanaro::convert {
namespace {

constexpr std::string_view kSpanOpen = "<span";
constexpr std::string_view kSpanClose = "</span>";
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kSpace = 0x20;

// The position after the "</span>" that closes the span opening at `open`,
// or nothing when the text ends first.
std::optional<Pos> spanEnd(const text::TextView& text, Pos open) {
  const Pos closeLast = static_cast<Pos>(kSpanClose.size()) - 1;
  for (Pos at = open + 1; at < text.size(); ++at) {
    if (text.matches(at - closeLast, kSpanClose)) return at + 1;
  }
  return std::nullopt;
}

// ゛ ゜.
bool isSoundMark(std::uint8_t b1, std::uint8_t b2) {
  return text::inRange(b1, b2, text::kVoicedMark, text::kSemiVoicedMark);
}

// ヽ ヾ ゝ ゞ 〃 仝 々 〆 〇 ー.
bool isRepeatMark(std::uint8_t b1, std::uint8_t b2) {
  return text::inRange(b1, b2, text::kKatakanaRepeat, text::kChoon);
}

// A full-width digit or Latin letter: those come before the hiragana in their row.
bool isFullWidthAlnum(std::uint8_t b1, std::uint8_t b2) {
  return b1 == text::kHiraganaLead && b2 < text::kHiraganaSmallA.trail;
}

}  // namespace

std::optional<Pos> passSpan(const text::TextView& text, Pos at) {
  if (!text.matches(at, kSpanOpen)) return at;
  return spanEnd(text, at);
}

std::optional<BaseMatch> matchBaseAt(const text::TextView& text, Pos p, std::string_view base) {
  Pos j = 0;
  Pos k = 0;
  for (;;) {
    const auto next = passSpan(text, p + j + k);
    if (!next) return std::nullopt;
    k = *next - p - j;
    if (static_cast<std::size_t>(j) == base.size()) return BaseMatch{j, k};
    // The text reads zero from its end on, and no base byte is zero, so the
    // comparison stops at the end of the text.
    if (text.at(p + j + k) != static_cast<std::uint8_t>(base[static_cast<std::size_t>(j)])) return std::nullopt;
    ++j;
  }
}

bool isStandaloneSingle(const text::TextView& text, Pos p, const ConverterSettings& s) {
  const std::uint8_t after1 = text.at(p + 2);
  const std::uint8_t after2 = text.at(p + 3);
  const std::uint8_t before1 = text.at(p - 2);
  const std::uint8_t before2 = text.at(p - 1);

  // What follows the character.
  if (text::isKanjiClass(after1, after2, s.kanjiLead, s.kanjiTrail)) return false;
  if (isFullWidthAlnum(after1, after2)) return false;
  if (isSoundMark(after1, after2)) return false;
  if (isRepeatMark(after1, after2)) return false;
  if (after1 != text::kSymbolLead && after2 < 0x80) return false;
  // What precedes it.
  if (before1 != text::kSymbolLead && before2 < 0x80 && before2 != kLf && before2 != kSpace) return false;
  if (isSoundMark(before1, before2)) return false;
  if (isRepeatMark(before1, before2)) return false;
  if (isFullWidthAlnum(before1, before2)) return false;
  if (text::isKanjiClass(before1, before2, s.kanjiLead, s.kanjiTrail)) return false;
  return true;
}

bool acceptsMatch(const text::TextView& text, Pos p, Pos baseLength, const ConverterSettings& s) {
  // Counted in 64 bits: minMatchChars may be as large as a 32-bit value gets.
  if (static_cast<std::int64_t>(baseLength) < 2 * static_cast<std::int64_t>(s.minMatchChars)) return false;
  if (s.singleCharBounds && baseLength == 2 && !isStandaloneSingle(text, p, s)) return false;
  return true;
}

std::optional<Match> findAnnotation(const text::TextView& text, Pos p, const store::RubyStore& store,
                                    const ConverterSettings& settings) {
  for (std::int32_t i = store.newest(); i >= store.searchFloor(); --i) {
    const auto match = matchBaseAt(text, p, store.base(i));
    if (match && acceptsMatch(text, p, match->baseLength, settings)) {
      return Match{i, match->baseLength, match->skipped};
    }
  }
  return std::nullopt;
}

}  // namespace kanaro::convert
