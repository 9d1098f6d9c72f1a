#include "convert/reading_filters.h"

#include "text/sjis.h"

namespace kanaro::convert {
namespace {

constexpr std::string_view kMama = "\x83\x7D\x83\x7D";                  // ママ
constexpr std::string_view kParenMama = "\x81\x69\x83\x7D\x83\x7D\x81\x6A";  // （ママ）
constexpr std::string_view kParenCloser = "\x81\x6A";                     // ）
constexpr std::string_view kHtmlCloser = "</rt";

std::string_view closerOf(Notation notation) {
  return notation == Notation::paren ? kParenCloser : kHtmlCloser;
}

// Moves p from the first byte of a dropped reading to where the end of the
// reading leaves it. The paren notation steps byte by byte to the first
// 0x81 0x6A, the HTML notation character by character to the first "</rt".
void skipToCloser(Converter& cv, Notation notation) {
  const text::TextView& text = cv.text;
  Pos q = cv.p;
  for (;;) {
    const std::uint8_t b = text.at(q);
    if (b == 0) return cv.endScan();
    if (notation == Notation::paren) {
      if (text.isPair(q, 0x81, 0x6A)) break;
      ++q;
    } else {
      if (text.matches(q, kHtmlCloser)) break;
      q += text::isLeadByte(b) ? 2 : 1;
    }
  }
  cv.p = q + 1;
}

}  // namespace

bool isJoiningChar(std::uint8_t b1, std::uint8_t b2, const ConverterSettings& settings) {
  if (text::isKanjiClass(b1, b2, settings.kanjiLead, settings.kanjiTrail)) return true;
  if (b1 == 0x82) return b2 < 0x9F;
  if (b1 == 0x81) return (b2 >= 0x4A && b2 <= 0x4B) || (b2 >= 0x52 && b2 <= 0x5B);
  return b1 == 0x83;
}

void noteJoinBefore(Converter& cv, Pos lt) {
  if (!cv.settings.singleKanjiRule) return;
  const std::uint8_t b1 = cv.text.at(lt - 2);
  const std::uint8_t b2 = cv.text.at(lt - 1);
  cv.joinedBefore = isJoiningChar(b1, b2, cv.settings) || (b2 < 0x80 && b1 != 0x81);
}

bool filterReading(Converter& cv, Notation notation) {
  const ConverterSettings& s = cv.settings;
  const std::string_view closer = closerOf(notation);
  const text::TextView& text = cv.text;
  const Pos start = cv.p;

  enum class Drop { none, search, fixed };
  Drop drop = Drop::none;
  if (s.dropMamaReadings && text.matches(start, kMama) &&
      text.matches(start + static_cast<Pos>(kMama.size()), closer)) {
    drop = Drop::search;
  } else if (s.dropMamaReadings && text.matches(start, kParenMama) &&
             text.matches(start + static_cast<Pos>(kParenMama.size()), closer)) {
    drop = Drop::fixed;
  } else if (s.replaceByReading && s.dropMarkReadings &&
             text::isMarkOnlyReading(text, start, closer, s.markList)) {
    drop = Drop::search;
  }
  if (drop == Drop::none) return false;

  if (s.replaceByReading || s.htmlRuby) cv.write(cv.store.currentBase());
  cv.store.dropLastEntry();
  if (drop == Drop::fixed) {
    // （ママ） and the closer are all there: the position after its first byte.
    cv.p = start + static_cast<Pos>(kParenMama.size()) + 1;
  } else {
    skipToCloser(cv, notation);
  }
  return true;
}

std::string formatKatakanaReading(std::string_view format, std::string_view base) {
  std::string result;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      result += base;
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      result += '%';
      ++i;
    } else {
      result += format[i];
    }
  }
  return result;
}

void applyKatakanaFormat(Converter& cv) {
  const ConverterSettings& s = cv.settings;
  if (s.htmlRuby || !s.replaceByReading || s.katakanaReadingFormat.empty()) return;
  if (!text::isKatakanaWord(cv.store.currentReading())) return;
  const std::string added = formatKatakanaReading(s.katakanaReadingFormat, cv.store.currentBase());
  cv.store.extendReading(added);
  cv.write(added);
  cv.formatApplied = true;
}

void decideLearning(Converter& cv, Notation notation, bool textEnded) {
  const ConverterSettings& s = cv.settings;
  const bool html = notation == Notation::html;
  const std::string_view reading = cv.store.currentReading();

  bool forget = false;
  if (s.noLearning) {
    forget = true;
  } else if (html && !textEnded && cv.byte(-1) == 'Y') {
    forget = true;  // </RUBY>
  } else if (s.noLearningInQuotes && cv.inQuote) {
    forget = true;
  } else if (s.skipAreReading && text::isAreReading(reading)) {
    forget = true;
  } else if (html && s.skipBracketReadings && reading.starts_with("\x81\x6B")) {  // 〔
    forget = true;
  } else if (cv.formatApplied && !s.katakanaFormatLearns) {
    forget = true;
  } else if (html && s.singleKanjiRule && cv.store.currentBase().size() <= 2) {
    const std::uint8_t b1 = textEnded ? 0 : cv.byte(1);
    const std::uint8_t b2 = textEnded ? 0 : cv.byte(2);
    forget = cv.joinedBefore || isJoiningChar(b1, b2, s) || b1 <= 0x7F;
  }

  if (forget) {
    cv.store.dropLastEntry();
  } else {
    cv.store.keepEntry();
  }
}

}  // namespace kanaro::convert
