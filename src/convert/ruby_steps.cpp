#include "convert/ruby_steps.h"

#include <bit>
#include <cstdint>

#include "convert/iteration_marks.h"
#include "convert/reading_filters.h"
#include "convert/stop_search.h"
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

#if defined(__SSE2__)
// Of 32 bytes whose first begins a character: the bits of the characters
// that begin with '<' or the symbol row's lead byte, and whether the last
// byte begins a character of two bytes.
struct StopHalves {
  std::uint32_t stops;
  bool pastEnd;
};

StopHalves readingStops(const std::uint8_t* data) {
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i symbol = _mm_set1_epi8(static_cast<char>(text::kSymbolLead));
  std::uint64_t leads = 0;
  std::uint64_t stops = 0;
  for (int i = 0; i < 2; ++i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
    const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(x, symbol));
    const __m128i lead = leadBytesSse2(x);
    leads |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lead))} << (16 * i);
    stops |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(stop))} << (16 * i);
  }
  const std::uint64_t begins = characterStarts(leads) & 0xFFFFFFFFu;
  return {static_cast<std::uint32_t>(begins & stops), ((begins & leads) >> 31) != 0};
}
#endif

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
#if defined(__SSE2__)
  // 32 bytes at a time while a byte follows them: the first character that
  // begins with '<' or the symbol row's lead byte, a byte being a second
  // byte when the run of lead bytes right before it is odd in length. Most
  // readings end in the first 32 bytes, where the loop below would stop at
  // a branch the processor cannot foresee.
  if constexpr (!kNewForms) {
    while (q + 32 < size) {
      const StopHalves halves = readingStops(data + q);
      if (halves.stops != 0) return q + std::countr_zero(halves.stops);
      q += 32 + (halves.pastEnd ? 1 : 0);
    }
  }
#endif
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
  cv.out.write(data + cv.p, static_cast<std::size_t>(end - cv.p), static_cast<std::size_t>(cv.text.size() - cv.p));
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
