#include "convert/repeat_ranges.h"

#include <algorithm>

#include "convert/markup_set.h"

namespace kanaro::convert {
namespace {

// The HTML notation's close, "</rt><rp>）</rp></ruby>", is taken to be this
// long wherever a mark follows "y>".
constexpr Pos kHtmlCloseLength = static_cast<Pos>(markupSets[1].close.size());

bool isY(std::uint8_t b) { return b == 'y' || b == 'Y'; }

// Katakana ァ to ヴ: ヵ and ヶ end a run.
bool isRunKatakana(const TextView& text, Pos at) {
  return text::inRange(text.at(at), text.at(at + 1), text::kKatakanaSmallA, text::kKatakanaVu);
}

}  // namespace

Pos fixedStart(Pos start, Pos bound) { return std::max(start, bound); }

bool followsImageTag(const TextView& text, Pos p) { return text.at(p - 1) == '>' && text.at(p - 2) == 'g'; }

Range imageRule(const TextView& text, Pos p, Pos bound) {
  Pos end = p;
  while (end > 0 && text.at(end) != '<') --end;
  // The range holds what stands between the tags: it starts after the '>'
  // before the '<', so a tag right before the image tag is not taken in.
  Pos start = end;
  while (start > bound && text.at(start - 1) != '>') --start;
  return {std::max(start, bound), end};
}

bool followsKatakanaRun(const TextView& text, Pos p, const ConverterSettings& settings) {
  return settings.katakanaToHiragana == 0 && isRunKatakana(text, p - 4) && isRunKatakana(text, p - 2);
}

Range katakanaRunRule(const TextView& text, Pos p) {
  Pos start = p - 4;
  while (start >= 2 && isRunKatakana(text, start - 2)) start -= 2;
  return {start, p};
}

bool followsRubyClose(const TextView& text, Pos p, Pos gap) {
  const Pos gt = p - gap - 1;
  return text.at(gt) == '>' && isY(text.at(gt - 1));
}

RepeatText rubyRule(const TextView& text, Pos p, Pos gap) {
  const Pos last = p - gap - kHtmlCloseLength - 1;  // the reading's last byte
  // Only every second byte is tested, so a reading of an odd number of bytes
  // runs on to a '>' further back than its own "<rt>".
  Pos gt = last;
  while (gt >= 0 && text.at(gt) != '>') gt -= 2;
  // With no '>' before it the reading starts at the first byte of the text;
  // a close that would begin before the text leaves no reading at all.
  const Pos end = std::max<Pos>(last + 1, 0);
  const Pos start = std::min(gt >= 0 ? gt + 1 : 0, end);
  return {{start, end}, {p - gap, p}};
}

Pos backToTagRule(const TextView& text, Pos p, Pos bound) {
  if (p - 1 < bound) return bound;
  Pos start = p - 1;
  while (start > bound && text.at(start - 1) != '>') --start;
  return start;
}

bool followsRiEnding(const TextView& text, Pos p) {
  const bool hiraganaBefore = text::inRange(text.at(p - 4), text.at(p - 3), text::kHiraganaA, text::kHiraganaWo);
  return text.isPair(p - 2, text::kHiraganaRi) && hiraganaBefore && text.at(p - 5) != '>' && !isY(text.at(p - 6));
}

}  // namespace kanaro::convert
