#include "convert/scan.h"

#include <algorithm>

#include "convert/auto_annotate.h"
#include "convert/iteration_marks.h"
#include "convert/katakana.h"
#include "convert/notes.h"
#include "convert/plain_char.h"
#include "convert/quotes.h"
#include "convert/ruby_reader.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;

// A case of the character chain: true when it consumed the position.
using ChainStep = bool (*)(Converter&);

// The character chain, in order; the first case that consumes a position
// ends it.
constexpr ChainStep kCharacterChain[] = {
    trackQuotes,
    expandMarksInText,  // ／＼ ／″＼ 々々 々 ヽ ゝ ヾ ゞ
    hiraganizeKatakana,
    skipNote,
    skipAozoraRuby,
    autoAnnotate,
    writePlainChar,
};

void characterPosition(Converter& cv) {
  for (ChainStep step : kCharacterChain) {
    if (step(cv)) return;
  }
}

void markupPosition(Converter& cv) {
  ++cv.p;
  switch (markupAt(cv.text, cv.p)) {
    case Markup::parenRuby:
      readParenRuby(cv);
      break;
    case Markup::htmlRuby:
      readHtmlRuby(cv);
      break;
    case Markup::tag:
      passTag(cv);
      break;
  }
}

bool isPrintableAscii(std::uint8_t b) { return b >= 0x20 && b <= 0x7F; }

// A byte that is neither '<' nor a lead byte (nor the end of the text).
void oneBytePosition(Converter& cv) {
  const ConverterSettings& s = cv.settings;
  const std::uint8_t c = cv.byte();
  if (s.limitAsciiRuns && isPrintableAscii(c)) {
    // The run stops before the first byte outside 0x20-0x7F and before the
    // next '<', so that tags stay whole.
    Pos end = cv.p + 1;
    while (isPrintableAscii(cv.text.at(end)) && cv.text.at(end) != '<') ++end;
    const Pos kept = s.asciiRunLimit > 0 ? std::min<Pos>(end - cv.p, s.asciiRunLimit) : 0;
    for (Pos i = 0; i < kept; ++i) cv.write(cv.text.at(cv.p + i));
    cv.p = end - 1;
  } else if (s.fixLoneCr && c == kCr && cv.byte(1) != kLf) {
    cv.write(kCr);
    cv.write(kLf);
  } else {
    cv.write(c);
  }
}

bool isImageTag(const Converter& cv) { return cv.text.matches(cv.p + 1, "img "); }

}  // namespace

Markup markupAt(const text::TextView& text, Pos afterLt) {
  if (text.at(afterLt) == '!' && (text.at(afterLt + 1) == 'R' || text.at(afterLt + 1) == 'r') &&
      text.at(afterLt + 2) == '>') {
    return Markup::parenRuby;
  }
  if (text.matches(afterLt, "ruby")) return Markup::htmlRuby;
  return Markup::tag;
}

void checkSeparator(Converter& cv, Pos at) {
  if (!cv.settings.resetAtSeparator) return;
  const std::string& sep = cv.settings.separator;
  if (sep.empty() || sep[0] == '\0') return;
  if (cv.text.at(at) != static_cast<std::uint8_t>(sep[0])) return;
  for (std::size_t i = 1; i < sep.size() && sep[i] != '\0' && sep[i] != ' '; ++i) {
    if (cv.text.at(at + static_cast<Pos>(i)) != static_cast<std::uint8_t>(sep[i])) return;
  }
  cv.store.forgetLearned();
}

void passTag(Converter& cv) {
  const bool keep = !cv.settings.dropTags;
  const std::uint8_t first = cv.byte();
  if (keep) {
    cv.write('<');
    if (first != 0) cv.write(first);
  }
  if (first == 0) return cv.endScan();

  cv.tagDepth = 1;
  cv.inComment = false;
  for (;;) {
    ++cv.p;
    std::uint8_t c = cv.byte();
    if (c == 0) return cv.endScan();
    if (keep) cv.write(c);
    checkSeparator(cv, cv.p);
    if (c == '>' && cv.byte(-1) == '-' && cv.byte(-2) == '-') cv.inComment = false;
    if (c == '>' && !cv.inComment && --cv.tagDepth <= 0) return;
    if (text::isLeadByte(c)) {
      ++cv.p;
      c = cv.byte();
      if (c == 0) return cv.endScan();
      if (keep) cv.write(c);
    }
    // The byte tested here is the trail byte when a lead byte came before.
    if (c == '-' && cv.byte(-1) == '-' && cv.byte(-2) == '!' && cv.byte(-3) == '<') cv.inComment = true;
    if (c == '<' && !cv.inComment) ++cv.tagDepth;
  }
}

void scanText(Converter& cv) {
  for (;; ++cv.p) {
    const std::uint8_t c = cv.byte();
    if (c == 0) return;
    checkSeparator(cv, cv.p);
    if (c == '<' && !(cv.settings.annotationGate && isImageTag(cv))) {
      markupPosition(cv);
    } else if (c == '<' || text::isLeadByte(c)) {
      characterPosition(cv);
    } else {
      oneBytePosition(cv);
    }
  }
}

}  // namespace kanaro::convert
