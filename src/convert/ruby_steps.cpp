#include "convert/ruby_steps.h"

#include "convert/iteration_marks.h"
#include "convert/reading_filters.h"
#include "text/char_ops.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

// A case of the reading capture for one two-byte character: true when it
// wrote and captured the character, with p left on its last byte.
// `readingStart` is the position of the reading's first byte.
using ReadingStep = bool (*)(Converter&, ReadingForm, Pos readingStart);

// The HTML notation's parenthesis case stands between 々 and the kana marks
// in the order of the cases; it concerns no mark, so all marks are tried
// here, before it.
bool iterationMarkInReading(Converter& cv, ReadingForm form, Pos readingStart) {
  const bool paren = form == ReadingForm::paren || form == ReadingForm::aozora;
  const MarkContext context = paren ? MarkContext::parenReading : MarkContext::htmlReading;
  return expandIterationMark(cv, context, readingStart);
}

bool dropParenInReading(Converter& cv, ReadingForm form, Pos) {
  if (!cv.settings.dropParensInReading || form == ReadingForm::paren || form == ReadingForm::aozora) return false;
  if (!cv.text.isPair(cv.p, text::kOpenParen) && !cv.text.isPair(cv.p, text::kCloseParen)) return false;
  ++cv.p;  // （ or ）: neither written nor captured
  return true;
}

bool newFormInReading(Converter& cv, ReadingForm, Pos) {
  if (!cv.settings.modernizeCharacters) return false;
  putNewForm(cv.text, cv.p, true, cv.writer);
  ++cv.p;
  return true;
}

bool plainCharInReading(Converter& cv, ReadingForm, Pos) {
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

// The end of the characters from `from` on that the reading chain would
// write as they stand: two-byte characters outside the symbol row (every
// mark and parenthesis the chain acts on is in it) that have no new form
// when new forms are asked for, and one-byte characters other than '<'. A
// lead byte that ends the text is left to the chain.
template <bool kNewForms>
Pos unchangedReadingEndOf(const Converter& cv, Pos from) {
  const std::uint8_t* data = cv.text.data();
  const Pos size = cv.text.size();
  Pos q = from;
  while (q < size) {
    const std::uint8_t c = data[q];
    if (text::isLeadByte(c)) {
      if (c == text::kSymbolLead || q + 1 >= size) break;
      if (kNewForms && text::hasNewForm(cv.text, q)) break;
      q += 2;
    } else if (c == '<') {
      break;
    } else {
      ++q;
    }
  }
  return q;
}

Pos unchangedReadingEnd(const Converter& cv, Pos from) {
  return cv.settings.modernizeCharacters ? unchangedReadingEndOf<true>(cv, from)
                                         : unchangedReadingEndOf<false>(cv, from);
}

// Writes and captures the bytes from p up to `end` as they stand.
void writeUnchanged(Converter& cv, Pos end) {
  const std::uint8_t* data = cv.text.data();
  cv.out.write(data + cv.p, static_cast<std::size_t>(end - cv.p));
  cv.store.captureBytes(data + cv.p, static_cast<std::size_t>(end - cv.p));
  cv.p = end;
}

End captureReading(Converter& cv, ReadingForm form) {
  const ConverterSettings& s = cv.settings;
  const bool write = s.replaceByReading || s.htmlRuby;
  // Judging every character, the reference scan also puts every character
  // of a reading through the chain.
  const bool copiesRuns = write && cv.stopSearch != StopSearch::byCharacter;
  const Pos readingStart = cv.p;
  for (;;) {
    if (copiesRuns) writeUnchanged(cv, unchangedReadingEnd(cv, cv.p));
    if (form == ReadingForm::html && cv.text.matches(cv.p, "</rt")) {
      cv.store.endReading();
      ++cv.p;
      return End::closed;
    }
    const std::uint8_t c = cv.byte();
    // A gathered reading holds no tags: a '<' in it is a character.
    if (c == '<' && s.dropTags && form != ReadingForm::gathered) {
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
      if (form == ReadingForm::paren && cv.text.isPair(cv.p, text::kCloseParen)) {
        cv.store.endReading();
        ++cv.p;
        return End::closed;
      }
      if (write) {
        for (ReadingStep step : kReadingChain) {
          if (step(cv, form, readingStart)) break;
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

}  // namespace

void endRuby(Converter& cv) {
  cv.formatApplied = false;
  cv.joinedBefore = false;
}

void openRuby(Converter& cv, Notation notation) { openRuby(cv, notation, markupSetOf(notation).open); }

void openRuby(Converter& cv, Notation notation, std::string_view open) {
  cv.currentMarkupSet = notation;
  cv.store.beginEntry();
  cv.write(cv.settings.readingPrefix);
  if (cv.settings.htmlRuby) cv.write(open);
}

ReadingEnd readReading(Converter& cv, ReadingForm form) {
  if (filterReading(cv, form)) return {true, cv.byte() == 0};
  return {false, captureReading(cv, form) == End::textEnded};
}

void closeRuby(Converter& cv, Notation notation, ReadingEnd reading) {
  closeRuby(cv, notation, reading, markupSetOf(cv.currentMarkupSet).close);
}

void closeRuby(Converter& cv, Notation notation, ReadingEnd reading, std::string_view close) {
  const ConverterSettings& s = cv.settings;
  if (s.htmlRuby) {
    cv.write(close);
  } else if (!reading.dropped) {
    applyKatakanaFormat(cv);
  }
  cv.write(s.readingSuffix);
  if (!reading.dropped) decideLearning(cv, notation, reading.textEnded);
  endRuby(cv);
}

void abandonRuby(Converter& cv) {
  cv.store.dropLastEntry();
  cv.endScan();
  endRuby(cv);
}

}  // namespace kanaro::convert
