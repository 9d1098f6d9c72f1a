#include "convert/ruby_reader.h"

#include <cstring>

#include "convert/forward_search.h"
#include "convert/html_tags.h"
#include "convert/markup_set.h"
#include "convert/reading_filters.h"
#include "convert/ruby_steps.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

// The HTML notation's fixed lengths, counted from the '<' of each part.
constexpr Pos kHtmlMiddleLength = 20;
constexpr Pos kHtmlCloseLast = 22;

// Captures, and writes when `write` is true, the base's bytes from p up to
// the first that may end it: a lead byte of the symbol row (（ is one), one
// that ends the text, '<' or the end of the text.
void captureBaseRun(Converter& cv, bool write) {
  const std::uint8_t* data = cv.text.data();
  const Pos size = cv.text.size();
  Pos q = cv.p;
  while (q < size) {
    const std::uint8_t c = data[q];
    if (text::isLeadByte(c)) {
      if (c == text::kSymbolLead || q + 1 >= size) break;
      q += 2;
    } else if (c == '<') {
      break;
    } else {
      ++q;
    }
  }
  if (write)
    cv.out.write(data + cv.p, static_cast<std::size_t>(q - cv.p), static_cast<std::size_t>(cv.text.size() - cv.p));
  cv.store.captureBytes(data + cv.p, static_cast<std::size_t>(q - cv.p));
  cv.p = q;
}

// Captures the base from p, written only when the base takes the place of
// the ruby or markup is written again; its bytes are never converted. The
// paren notation's base ends at （ with p on its 0x6A, the HTML one at
// "</rb" with p on the '<'.
End captureBase(Converter& cv, Notation notation) {
  const ConverterSettings& s = cv.settings;
  const bool write = !s.replaceByReading || s.htmlRuby;
  // Judging every character, the reference scan captures the base byte by
  // byte; otherwise the characters that end no base are taken as a block.
  const bool inRuns = cv.stopSearch != StopSearch::byCharacter;
  for (;;) {
    if (inRuns) captureBaseRun(cv, write);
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

// From the first byte of the reading to the end of the ruby: the filters,
// the reading, the closing markup and the after-reading steps.
void finishRuby(Converter& cv, Notation notation) {
  const ReadingForm form = notation == Notation::paren ? ReadingForm::paren : ReadingForm::html;
  ReadingEnd reading = readReading(cv, form);
  if (notation == Notation::html && !reading.textEnded) {
    // The closing markup is skipped by its length; p was left on its '/'.
    const Pos last = cv.p - 1 + kHtmlCloseLast;
    if (last < cv.text.size()) {
      cv.p = last;
    } else {
      reading.textEnded = true;
    }
  }
  if (reading.textEnded) cv.endScan();
  closeRuby(cv, notation, reading);
}

// How the text from `at` agrees with `bytes`: all of them, all up to the
// end of the text, or not.
enum class Agreement { whole, cut, differs };

// True when the n bytes at a are those at b; the fixed parts are a few
// to a few dozen bytes, compared by words rather than by the library's call.
bool sameBytes(const std::uint8_t* a, const char* b, std::size_t n) {
  const auto word = [](const void* at) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  const auto half = [](const void* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (n >= 8) {
    for (std::size_t k = 0; k + 8 < n; k += 8) {
      if (word(a + k) != word(b + k)) return false;
    }
    return word(a + n - 8) == word(b + n - 8);
  }
  if (n >= 4) return half(a) == half(b) && half(a + n - 4) == half(b + n - 4);
  for (std::size_t k = 0; k < n; ++k) {
    if (a[k] != static_cast<std::uint8_t>(b[k])) return false;
  }
  return true;
}

Agreement agreement(const TextView& text, Pos at, std::string_view bytes) {
  const auto length = static_cast<Pos>(bytes.size());
  if (at + length <= text.size()) {
    return sameBytes(text.data() + at, bytes.data(), bytes.size()) ? Agreement::whole : Agreement::differs;
  }
  for (Pos q = at; q < text.size(); ++q) {
    if (text.data()[q] != static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(q - at)])) return Agreement::differs;
  }
  return Agreement::cut;
}

// The outcome of one step of the fixed-form test: the part has the form and
// the test goes on at `next`; the text ended inside it, the form holding so
// far; or the part does not have the form.
struct Step {
  enum { goesOn, cut, differs } outcome;
  Pos next = 0;
};

// The opening: "<ruby" and '>' or white space, the tag's first '>' where the
// opening skip puts it, then "<rb>"; `next` is where the skip puts the base.
Step fixedOpening(const TextView& text, Pos lt) {
  // The fixed form opens in lower case; "<RUBY" and the like are read as HTML.
  if (!text.matches(lt + 1, "ruby")) return {Step::differs};
  if (lt + 5 >= text.size()) return {Step::cut};
  const std::uint8_t after = text.at(lt + 5);
  Pos base = 0;
  if (after == '>') {
    base = lt + 10;
  } else if (isHtmlSpace(after)) {
    base = text.matches(lt + 13, "fur") ? lt + 27 : lt + 29;
  } else {
    return {Step::differs};
  }
  const Pos gt = base - 5;
  for (Pos q = lt + 5; q < gt; ++q) {
    if (q >= text.size()) return {Step::cut};
    if (text.at(q) == '>') return {Step::differs};
  }
  switch (agreement(text, gt, "><rb>")) {
    case Agreement::whole: return {Step::goesOn, base};
    case Agreement::cut: return {Step::cut};
    case Agreement::differs: return {Step::differs};
  }
  return {Step::differs};
}

// The base, as its capture walks it, to the "</rb" that ends it. A ruby tag
// in it, or a '<' taken as the trail byte of a character, is not the form:
// the reader would read across it.
Step fixedBase(const TextView& text, Pos from) {
  for (Pos q = from;;) {
    const Pos lt = findByte(text, q, '<');
    if (lt >= text.size()) return {Step::cut};
    if (quickIsTrailByteAt(text, q, lt)) return {Step::differs};
    if (text.matches(lt, "</rb")) return {Step::goesOn, lt};
    if (isRubyTagAt(text, lt)) return {Step::differs};
    q = lt + 1;
  }
}

// The reading, as its capture walks it (tags skipped to their first '>'
// with dropTags on), to the "</rt" that ends it. No ruby tag may stand in
// it, nor in a tag that the capture skips.
Step fixedReading(const TextView& text, Pos from, bool dropTags) {
  for (Pos q = from;;) {
    const Pos lt = findByte(text, q, '<');
    if (lt >= text.size()) return {Step::cut};
    if (quickIsTrailByteAt(text, q, lt)) return {Step::differs};
    if (text.matches(lt, "</rt")) return {Step::goesOn, lt};
    if (isRubyTagAt(text, lt)) return {Step::differs};
    q = lt + 1;
    if (!dropTags) continue;
    for (; text.at(q) != '>'; ++q) {
      if (q >= text.size()) return {Step::cut};
      if (text.at(q) == '<' && (isRubyTagAt(text, q) || text.matches(q, "</rt"))) return {Step::differs};
    }
    ++q;
  }
}

}  // namespace

// hasFixedHtmlForm past its inline test, which has let go "<ruby>"
// followed by anything but "<rb>".
bool hasFixedHtmlFormPastQuickTest(const Converter& cv, Pos lt) {
  const TextView& text = cv.text;
  const MarkupSet& markup = markupSetOf(Notation::html);
  // "<ruby><rb>" whole, the fixed form's own opening, is taken at once.
  const bool plainOpening = lt >= 0 && lt + 10 <= text.size() && text.matches(lt, "<ruby><rb>");
  const Step opening = plainOpening ? Step{Step::goesOn, lt + 10} : fixedOpening(text, lt);
  if (opening.outcome != Step::goesOn) return opening.outcome == Step::cut;
  const Step base = fixedBase(text, opening.next);
  if (base.outcome != Step::goesOn) return base.outcome == Step::cut;
  switch (agreement(text, base.next, markup.middle)) {
    case Agreement::whole: break;
    case Agreement::cut: return true;
    case Agreement::differs: return false;
  }
  const Step reading = fixedReading(text, base.next + kHtmlMiddleLength, cv.settings.dropTags != 0);
  if (reading.outcome != Step::goesOn) return reading.outcome == Step::cut;
  // The two closes differ only in their last letters.
  static constexpr auto kUpperCaseClose = text::spell("</rt><rp>", text::kCloseParen, "</rp></RUBY>");
  return agreement(text, reading.next, markup.close) != Agreement::differs ||
         agreement(text, reading.next, kUpperCaseClose) != Agreement::differs;
}

void readParenRuby(Converter& cv) {
  const ConverterSettings& s = cv.settings;
  cv.p += 3;  // past "!R>"
  openRuby(cv, Notation::paren);
  if (captureBase(cv, Notation::paren) == End::textEnded) return abandonRuby(cv);
  if (s.htmlRuby) cv.write(markupSetOf(Notation::paren).middle);
  ++cv.p;
  finishRuby(cv, Notation::paren);
}

void readHtmlRuby(Converter& cv) {
  const ConverterSettings& s = cv.settings;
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

  openRuby(cv, Notation::html);
  cv.p = base;
  if (captureBase(cv, Notation::html) == End::textEnded) return abandonRuby(cv);
  if (s.htmlRuby) cv.write(markupSetOf(Notation::html).middle);
  const Pos reading = cv.p + kHtmlMiddleLength;
  if (reading > cv.text.size()) return abandonRuby(cv);
  cv.p = reading;
  finishRuby(cv, Notation::html);
}

}  // namespace kanaro::convert
