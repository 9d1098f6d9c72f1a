#include "convert/ruby_reader.h"

#include "convert/iteration_marks.h"
#include "convert/markup_set.h"
#include "convert/reading_filters.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

enum class End { closed, textEnded };

// The HTML notation's fixed lengths, counted from the '<' of each part.
constexpr Pos kHtmlMiddleLength = 20;
constexpr Pos kHtmlCloseLast = 22;

void writeAndCapture(Converter& cv, std::uint8_t b, bool write) {
  if (write) cv.write(b);
  cv.store.captureByte(b);
}

// Captures the base from p, written only when the base takes the place of
// the ruby or markup is written again; its bytes are never converted. The
// paren notation's base ends at （ with p on its 0x6A, the HTML one at
// "</rb" with p on the '<'.
End captureBase(Converter& cv, Notation notation) {
  const ConverterSettings& s = cv.settings;
  const bool write = !s.replaceByReading || s.htmlRuby;
  for (;;) {
    const std::uint8_t c = cv.byte();
    if (text::isLeadByte(c)) {
      if (notation == Notation::paren && cv.text.isPair(cv.p, text::kOpenParen)) {
        cv.store.endBase();
        ++cv.p;
        return End::closed;
      }
      writeAndCapture(cv, c, write);
      ++cv.p;
      if (cv.byte() == 0) return End::textEnded;
      writeAndCapture(cv, cv.byte(), write);
      ++cv.p;
    } else if (c == 0) {
      return End::textEnded;
    } else if (notation == Notation::html && cv.text.matches(cv.p, "</rb")) {
      cv.store.endBase();
      return End::closed;
    } else {
      writeAndCapture(cv, c, write);
      ++cv.p;
    }
  }
}

// A case of the reading capture for one two-byte character: true when it
// wrote and captured the character, with p left on its last byte.
// `readingStart` is the position of the reading's first byte.
using ReadingStep = bool (*)(Converter&, Notation, Pos readingStart);

// The HTML notation's parenthesis case stands between 々 and the kana marks
// in the order of the cases; it concerns no mark, so all marks are tried
// here, before it.
bool iterationMarkInReading(Converter& cv, Notation notation, Pos readingStart) {
  const MarkContext context = notation == Notation::paren ? MarkContext::parenReading : MarkContext::htmlReading;
  return expandIterationMark(cv, context, readingStart);
}

bool dropParenInReading(Converter& cv, Notation notation, Pos) {
  if (!cv.settings.dropParensInReading || notation != Notation::html) return false;
  if (!cv.text.isPair(cv.p, text::kOpenParen) && !cv.text.isPair(cv.p, text::kCloseParen)) return false;
  ++cv.p;  // （ or ）: neither written nor captured
  return true;
}

bool newFormInReading(Converter& cv, Notation, Pos) {
  if (!cv.settings.modernizeCharacters) return false;
  putNewForm(cv.text, cv.p, true, cv.writer);
  ++cv.p;
  return true;
}

bool plainCharInReading(Converter& cv, Notation, Pos) {
  cv.writer.putChar(cv.text, cv.p, true);
  ++cv.p;
  return true;
}

// The cases for a two-byte character of a reading that is written, in
// order.
constexpr ReadingStep kReadingChain[] = {
    iterationMarkInReading,  // ／＼ ／″＼ 々々 々 ヽ ゝ ヾ ゞ
    dropParenInReading,
    newFormInReading,
    plainCharInReading,
};

// Captures the reading from p. It is written, converted, when the reading
// or markup is written, and captured unconverted otherwise. The paren
// notation's reading ends at ） with p on its 0x6A, the HTML one at "</rt"
// with p on the '/'.
End captureReading(Converter& cv, Notation notation) {
  const ConverterSettings& s = cv.settings;
  const bool write = s.replaceByReading || s.htmlRuby;
  const Pos readingStart = cv.p;
  for (;;) {
    if (notation == Notation::html && cv.text.matches(cv.p, "</rt")) {
      cv.store.endReading();
      ++cv.p;
      return End::closed;
    }
    const std::uint8_t c = cv.byte();
    if (c == '<' && s.dropTags) {
      // The tag is skipped to its first '>', with no regard to nesting.
      while (cv.byte() != '>') {
        if (cv.byte() == 0) {
          cv.store.endReading();
          return End::textEnded;
        }
        ++cv.p;
      }
      ++cv.p;
    } else if (text::isLeadByte(c)) {
      if (notation == Notation::paren && cv.text.isPair(cv.p, text::kCloseParen)) {
        cv.store.endReading();
        ++cv.p;
        return End::closed;
      }
      if (write) {
        for (ReadingStep step : kReadingChain) {
          if (step(cv, notation, readingStart)) break;
        }
      } else {
        cv.store.captureByte(c);
        ++cv.p;
        if (cv.byte() != 0) cv.store.captureByte(cv.byte());
      }
      // On the last byte of the character: the next one, unless the text
      // ended in place of its trail byte.
      if (cv.byte() != 0) ++cv.p;
    } else if (c == 0) {
      cv.store.endReading();
      return End::textEnded;
    } else {
      writeAndCapture(cv, c, write);
      ++cv.p;
    }
  }
}

void endRuby(Converter& cv) {
  cv.formatApplied = false;
  cv.joinedBefore = false;
}

// The text ended inside the base or the markup before the reading: the
// entry is forgotten and the scan ends.
void abandonRuby(Converter& cv) {
  cv.store.dropLastEntry();
  cv.endScan();
  endRuby(cv);
}

// From the first byte of the reading to the end of the ruby: the filters,
// the reading, the closing markup and the after-reading steps.
void finishRuby(Converter& cv, Notation notation) {
  const ConverterSettings& s = cv.settings;
  const bool dropped = filterReading(cv, notation);
  bool textEnded = dropped ? cv.byte() == 0 : captureReading(cv, notation) == End::textEnded;

  if (notation == Notation::html && !textEnded) {
    // The closing markup is skipped by its length; p was left on its '/'.
    const Pos last = cv.p - 1 + kHtmlCloseLast;
    if (last < cv.text.size()) {
      cv.p = last;
    } else {
      textEnded = true;
    }
  }
  if (textEnded) cv.endScan();

  if (s.htmlRuby) {
    cv.write(markupSetOf(cv.currentMarkupSet).close);
  } else if (!dropped) {
    applyKatakanaFormat(cv);
  }
  cv.write(s.readingSuffix);
  if (!dropped) decideLearning(cv, notation, textEnded);
  endRuby(cv);
}

}  // namespace

void readParenRuby(Converter& cv) {
  const ConverterSettings& s = cv.settings;
  const MarkupSet& markup = markupSetOf(Notation::paren);
  cv.currentMarkupSet = Notation::paren;
  cv.p += 3;  // past "!R>"
  cv.store.beginEntry();
  cv.write(s.readingPrefix);
  if (s.htmlRuby) cv.write(markup.open);

  if (captureBase(cv, Notation::paren) == End::textEnded) return abandonRuby(cv);
  if (s.htmlRuby) cv.write(markup.middle);
  ++cv.p;
  finishRuby(cv, Notation::paren);
}

void readHtmlRuby(Converter& cv) {
  const ConverterSettings& s = cv.settings;
  const MarkupSet& markup = markupSetOf(Notation::html);
  const Pos lt = cv.p - 1;
  noteJoinBefore(cv, lt);

  // The opening's length is judged from two places in it: "<ruby><rb>",
  // an opening with a class attribute "fur…" of eight letters, or 29 bytes.
  Pos base = lt + 29;
  if (cv.text.at(lt + 5) == '>') {
    base = lt + 10;
  } else if (cv.text.matches(lt + 13, "fur")) {
    base = lt + 27;
  }
  if (base > cv.text.size()) {
    // The text ended inside the opening: nothing is written for the ruby.
    cv.endScan();
    return endRuby(cv);
  }

  cv.currentMarkupSet = Notation::html;
  cv.store.beginEntry();
  cv.write(s.readingPrefix);
  if (s.htmlRuby) cv.write(markup.open);

  cv.p = base;
  if (captureBase(cv, Notation::html) == End::textEnded) return abandonRuby(cv);
  if (s.htmlRuby) cv.write(markup.middle);
  const Pos reading = cv.p + kHtmlMiddleLength;
  if (reading > cv.text.size()) return abandonRuby(cv);
  cv.p = reading;
  finishRuby(cv, Notation::html);
}

}  // namespace kanaro::convert
