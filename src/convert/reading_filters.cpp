#include "convert/reading_filters.h"

#include <cstddef>
#include <iterator>
#include <span>
#include <string>

#include "convert/rule_list.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

using text::kCloseParen;
using text::kKatakanaMa;
using text::kOpenParen;

constexpr auto kMama = text::spell(kKatakanaMa, kKatakanaMa);                                // ママ
constexpr auto kParenMama = text::spell(kOpenParen, kKatakanaMa, kKatakanaMa, kCloseParen);  // （ママ）
constexpr auto kParenCloser = text::spell(kCloseParen);                                      // ）
constexpr std::string_view kHtmlCloser = "</rt";
// A gathered reading ends at the terminating zero byte of its text.
constexpr std::string_view kTextEnd{"", 1};
constexpr auto kShellBracket = text::spell(text::kOpenShellBracket);  // 〔

std::string_view closerOf(ReadingForm form) {
  switch (form) {
    case ReadingForm::paren: return kParenCloser;
    case ReadingForm::html: return kHtmlCloser;
    case ReadingForm::gathered:
    case ReadingForm::aozora: return kTextEnd;
  }
  return kTextEnd;
}

// Moves p from the first byte of a dropped reading to where the end of the
// reading leaves it. The paren notation steps byte by byte to the first
// ）, the HTML notation character by character to the first "</rt"; a
// gathered reading runs to the end of its text.
void skipToCloser(Converter& cv, ReadingForm form) {
  const text::TextView& text = cv.text;
  Pos q = cv.p;
  for (;;) {
    const std::uint8_t b = text.at(q);
    if (b == 0) return cv.endScan();
    if (form == ReadingForm::paren) {
      if (text.isPair(q, kCloseParen)) break;
      ++q;
    } else if (form == ReadingForm::aozora) {
      q += text::isLeadByte(b) ? 2 : 1;
    } else {
      if (text.matches(q, kHtmlCloser)) break;
      q += text::isLeadByte(b) ? 2 : 1;
    }
  }
  cv.p = q + 1;
}

// The reading at `start` is exactly `reading`, followed by the closer.
bool readingIs(const Converter& cv, Pos start, std::string_view reading, std::string_view closer) {
  return cv.text.matches(start, reading) && cv.text.matches(start + static_cast<Pos>(reading.size()), closer);
}

KANARO_RULE bool isMamaReading(const Converter& cv, Pos start, std::string_view closer) {
  return cv.settings.dropMamaReadings && readingIs(cv, start, kMama, closer);
}

KANARO_RULE bool isParenMamaReading(const Converter& cv, Pos start, std::string_view closer) {
  return cv.settings.dropMamaReadings && readingIs(cv, start, kParenMama, closer);
}

// True when the reading at `start` is empty or begins as one of the marks
// does: a reading that does neither is not one of marks only.
bool mayBeMarksOnly(const Converter& cv, Pos start, std::string_view closer) {
  const std::uint8_t first = cv.text.at(start);
  return first == static_cast<std::uint8_t>(closer[0]) || cv.markFirstBytes[first];
}

KANARO_RULE bool isMarkReading(const Converter& cv, Pos start, std::string_view closer) {
  const ConverterSettings& s = cv.settings;
  return s.replaceByReading && s.dropMarkReadings && mayBeMarksOnly(cv, start, closer) &&
         text::isMarkOnlyReading(cv.text, start, closer, s.markList);
}

// Where p goes once a filter has dropped the ruby.
enum class Resume { searchCloser, afterParenMama };

// A reading filter: a reading that carries no reading drops the ruby.
struct ReadingFilter {
  bool (*drops)(const Converter&, Pos start, std::string_view closer);
  Resume resume;
};

// The filters in order; the first that drops the ruby ends the test.
constexpr ReadingFilter kReadingFilters[] = {
    {isMamaReading, Resume::searchCloser},         // ママ, with dropMamaReadings
    {isParenMamaReading, Resume::afterParenMama},  // （ママ）, with dropMamaReadings
    {isMarkReading, Resume::searchCloser},         // marks only (・・・), with dropMarkReadings
};

// What the learn-or-forget decision looks at.
struct RubyEnd {
  const Converter& cv;
  bool textEnded;
  // The reading being learned, looked up by the rules that ask for it.
  std::string_view reading() const { return cv.store.currentReading(); }
};

KANARO_RULE bool learningOff(const RubyEnd& end) { return end.cv.settings.noLearning != 0; }

// The ruby was closed by </RUBY>.
KANARO_RULE bool upperCaseClose(const RubyEnd& end) { return !end.textEnded && end.cv.byte(-1) == 'Y'; }

KANARO_RULE bool insideQuotes(const RubyEnd& end) { return end.cv.settings.noLearningInQuotes && end.cv.inQuote; }

KANARO_RULE bool areReading(const RubyEnd& end) {
  return end.cv.settings.skipAreReading && text::isAreReading(end.reading());
}

// A reading that begins with 〔.
KANARO_RULE bool bracketReading(const RubyEnd& end) {
  return end.cv.settings.skipBracketReadings && end.reading().starts_with(kShellBracket.view());
}

KANARO_RULE bool formattedNotLearned(const RubyEnd& end) {
  return end.cv.formatApplied && !end.cv.settings.katakanaFormatLearns;
}

// A base of one character that joins its neighbours. After the closing
// markup, a first byte of at most 0x7F joins too; where the text ended,
// that byte is taken to be zero.
KANARO_RULE bool joinsNeighbours(const RubyEnd& end) {
  const Converter& cv = end.cv;
  if (!cv.settings.singleKanjiRule || cv.store.currentBase().size() > 2) return false;
  const std::uint8_t b1 = end.textEnded ? 0 : cv.byte(1);
  const std::uint8_t b2 = end.textEnded ? 0 : cv.byte(2);
  return cv.joinedBefore || isJoiningChar(b1, b2, cv.settings) || b1 <= 0x7F;
}

// A reason to forget the ruby just read, and whether it holds for the HTML
// notation only.
struct ForgetRule {
  bool htmlOnly;
  bool (*holds)(const RubyEnd&);
};

// The reasons in order; the first that holds forgets the entry.
constexpr ForgetRule kForgetRules[] = {
    {false, learningOff},          // N
    {true, upperCaseClose},        // </RUBY>
    {false, insideQuotes},         // }
    {false, areReading},           // $: あれ
    {true, bracketReading},        // [: 〔
    {false, formattedNotLearned},  // v
    {true, joinsNeighbours},       // @
};

}  // namespace

bool isJoiningChar(std::uint8_t b1, std::uint8_t b2, const ConverterSettings& settings) {
  if (text::isKanjiClass(b1, b2, settings.kanjiLead, settings.kanjiTrail)) return true;
  // Full-width digits and Latin letters come before the hiragana in their row.
  if (b1 == text::kHiraganaLead) return b2 < text::kHiraganaSmallA.trail;
  return text::inRange(b1, b2, text::kVoicedMark, text::kSemiVoicedMark) ||  // ゛ ゜
         text::inRange(b1, b2, text::kKatakanaRepeat, text::kChoon) ||       // ヽ ヾ ゝ ゞ 〃 仝 々 〆 〇 ー
         b1 == text::kKatakanaLead;
}

void noteJoinBefore(Converter& cv, Pos lt) {
  if (!cv.settings.singleKanjiRule) return;
  const std::uint8_t b1 = cv.text.at(lt - 2);
  const std::uint8_t b2 = cv.text.at(lt - 1);
  cv.joinedBefore = isJoiningChar(b1, b2, cv.settings) || (b2 < 0x80 && b1 != text::kSymbolLead);
}

bool filterReading(Converter& cv, ReadingForm form) {
  if (!cv.markFirstBytesSet) {
    for (const std::string& mark : cv.settings.markList) {
      if (!mark.empty()) cv.markFirstBytes.set(static_cast<std::uint8_t>(mark[0]));
    }
    cv.markFirstBytesSet = true;
  }
  const std::string_view closer = closerOf(form);
  const Pos start = cv.p;
  const std::size_t filter =
      firstRuleThat<kReadingFilters>([&](const ReadingFilter& f) { return f.drops(cv, start, closer); });
  if (filter == std::size(kReadingFilters)) return false;
  const ReadingFilter* applied = &kReadingFilters[filter];

  if (cv.settings.replaceByReading || cv.settings.htmlRuby) cv.write(cv.store.currentBase());
  cv.store.dropLastEntry();
  switch (applied->resume) {
    case Resume::afterParenMama:
      // （ママ） and the closer are all there: the position after its first
      // byte, or the end of a gathered reading.
      if (form == ReadingForm::gathered || form == ReadingForm::aozora) {
        skipToCloser(cv, form);
      } else {
        cv.p = start + static_cast<Pos>(kParenMama.size()) + 1;
      }
      break;
    case Resume::searchCloser: skipToCloser(cv, form); break;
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
  const RubyEnd end{cv, textEnded};
  const bool html = notation == Notation::html;
  const bool forget = firstRuleThat<kForgetRules>([&](const ForgetRule& rule) {
                        return (!rule.htmlOnly || html) && rule.holds(end);
                      }) != std::size(kForgetRules);
  if (forget) {
    cv.store.dropLastEntry();
  } else {
    cv.store.keepEntry();
  }
}

}  // namespace kanaro::convert
