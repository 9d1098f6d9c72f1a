#include "convert/iteration_marks.h"

#include <optional>
#include <span>
#include <string_view>

#include "convert/repeat_ranges.h"
#include "text/char_ops.h"

namespace kanaro::convert {
namespace {

using text::kKunojiLower;
using text::kKunojiUpper;
using text::kNoma;

constexpr auto kKunoji = text::spell(kKunojiUpper, kKunojiLower);                            // ／＼
constexpr auto kVoicedKunoji = text::spell(kKunojiUpper, text::kDoublePrime, kKunojiLower);  // ／″＼
constexpr auto kKanjiPair = text::spell(kNoma, kNoma);                                       // 々々
constexpr auto kKanjiMark = text::spell(kNoma);                                              // 々

enum class KanaMark { none, unvoiced, voiced };

// The small-kana test under the run's small-kana rule (option K).
bool smallKanaAt(const TextView& text, Pos at, const ConverterSettings& s) {
  return text::isSmallKana(text, at, s.smallKanaRule != 0);
}

// ヽ ゝ repeat the character before them unvoiced, ヾ ゞ voiced.
KanaMark kanaMarkAt(const TextView& text, Pos at) {
  // The four marks share their lead byte, so one look at it turns away
  // every other character.
  static_assert(text::kKatakanaRepeat.lead == text::kHiraganaRepeat.lead &&
                text::kKatakanaRepeat.lead == text::kKatakanaVoicedRepeat.lead &&
                text::kKatakanaRepeat.lead == text::kHiraganaVoicedRepeat.lead);
  if (text.at(at) != text::kKatakanaRepeat.lead) return KanaMark::none;
  const std::uint8_t trail = text.at(at + 1);
  if (trail == text::kKatakanaRepeat.trail || trail == text::kHiraganaRepeat.trail) return KanaMark::unvoiced;
  if (trail == text::kKatakanaVoicedRepeat.trail || trail == text::kHiraganaVoicedRepeat.trail) {
    return KanaMark::voiced;
  }
  return KanaMark::none;
}

// One mark being expanded.
struct Site {
  Converter& cv;
  MarkContext context;
  // The lowest position whose byte may be repeated: the first byte of the
  // text, or of the reading.
  Pos bound;

  bool inReading() const { return context != MarkContext::plainText; }
  // Inside a reading everything written is also learned.
  bool capture() const { return inReading(); }
  const TextView& text() const { return cv.text; }
  const ConverterSettings& settings() const { return cv.settings; }
  Writer& writer() const { return cv.writer; }
};

void putByte(const Site& site, Pos at) { site.writer().put(site.text().at(at), site.capture()); }

// Writes `range` two bytes at a time, each pair through putUnvoiced with
// `unvoice`; a last odd byte is written alone, unchanged, so nothing after
// the range is taken.
void repeatRange(const Site& site, Range range, bool unvoice) {
  for (Pos q = range.start; q < range.end; q += 2) {
    if (q + 1 < range.end) {
      putUnvoiced(site.text(), q, unvoice, site.capture(), site.writer());
    } else {
      putByte(site, q);
    }
  }
}

void repeat(const Site& site, const RepeatText& text, bool unvoice) {
  repeatRange(site, text.text, unvoice);
  repeatRange(site, text.gap, unvoice);
}

// As repeatRange, each pair through putVoiced.
void repeatVoicedRange(const Site& site, Range range) {
  for (Pos q = range.start; q < range.end; q += 2) {
    if (q + 1 < range.end) {
      putVoiced(site.text(), q, site.capture(), site.writer());
    } else {
      putByte(site, q);
    }
  }
}

// Writes `length` bytes from p as they stand and leaves p on the last one.
void keepMark(Site& site, Pos length) {
  for (Pos i = 0; i < length; ++i) putByte(site, site.cv.p + i);
  site.cv.p += length - 1;
}

// How much of a character that the forms of ／″＼ and the kana marks name
// at a fixed place before the mark lies within the bound. Only that much
// counts: a character wholly before the bound is left out, and one that
// straddles it is its second byte alone, which is never voiced.
enum class WithinBound { whole, secondByteOnly, none };

WithinBound withinBound(const Site& site, Pos at) {
  if (at >= site.bound) return WithinBound::whole;
  if (at + 1 >= site.bound) return WithinBound::secondByteOnly;
  return WithinBound::none;
}

bool isVoicedAt(const Site& site, Pos at) {
  return withinBound(site, at) == WithinBound::whole && text::isVoicedKana(site.text(), at);
}

bool isUnvoicedAt(const Site& site, Pos at) {
  return withinBound(site, at) == WithinBound::whole && text::isUnvoicedKana(site.text(), at);
}

enum class Voicing { unchanged, voiced, unvoiced };

void putCharAt(const Site& site, Pos at, Voicing voicing) {
  switch (withinBound(site, at)) {
    case WithinBound::whole:
      if (voicing == Voicing::voiced) {
        putVoiced(site.text(), at, site.capture(), site.writer());
      } else {
        putUnvoiced(site.text(), at, voicing == Voicing::unvoiced, site.capture(), site.writer());
      }
      break;
    case WithinBound::secondByteOnly: putByte(site, at + 1); break;
    case WithinBound::none: break;
  }
}

// The two-byte gap that ／＼, ／″＼ and 々々 allow between an HTML ruby's
// close and the mark is tested first, then the close right before the mark.
std::optional<Pos> rubyCloseGap(const TextView& text, Pos p) {
  if (followsRubyClose(text, p, 2)) return 2;
  if (followsRubyClose(text, p, 0)) return 0;
  return std::nullopt;
}

// What the ruby rule repeats for the mark at p after the HTML ruby whose
// close ends `gap` bytes before it. A ruby read as an HTML element gives
// its reading where it stands; one whose reading stood in several pieces
// gives nothing, and the mark stays as it is.
std::optional<RepeatText> rubyRepeat(const Converter& cv, Pos gap) {
  const Pos p = cv.p;
  if (p - gap - 1 != cv.elementRubyClose) return rubyRule(cv.text, p, gap);
  if (!cv.elementRubyReading) return std::nullopt;
  return RepeatText{*cv.elementRubyReading, {p - gap, p}};
}

// What ／＼ repeats in plain text; nothing when it follows an HTML ruby
// whose reading is not written, where it can only stay as it is.
std::optional<RepeatText> kunojiTextInPlain(const Site& site) {
  const TextView& text = site.text();
  const ConverterSettings& s = site.settings();
  const Pos p = site.cv.p;
  if (followsImageTag(text, p)) return RepeatText{imageRule(text, p, site.bound), {}};
  if (followsKatakanaRun(text, p, s)) return RepeatText{katakanaRunRule(text, p), {}};
  if (const auto gap = rubyCloseGap(text, p)) {
    if (s.replaceByReading == 0) return std::nullopt;
    return rubyRepeat(site.cv, *gap);
  }
  // Three characters when a small kana ends the word (いちゃ, （笑）) or it
  // ends in り (ばかり); two otherwise.
  if (smallKanaAt(text, p - 2, s) || smallKanaAt(text, p - 4, s) || followsRiEnding(text, p)) {
    return RepeatText{{fixedStart(p - 6, site.bound), p}, {}};
  }
  return RepeatText{{fixedStart(p - 4, site.bound), p}, {}};
}

// What ／＼ repeats in a reading: back to the tag (the reading's start) or
// two characters, then the image rule or three characters after a small
// kana. The paren notation tests the character right before the mark only
// when the range does not already go back to the tag.
Range kunojiRangeInReading(const Site& site) {
  const TextView& text = site.text();
  const ConverterSettings& s = site.settings();
  const Pos p = site.cv.p;
  Range range{s.kunojiBackToTag != 0 ? backToTagRule(text, p, site.bound) : fixedStart(p - 4, site.bound), p};
  if (followsImageTag(text, p)) return imageRule(text, p, site.bound);
  const bool smallBefore =
      smallKanaAt(text, p - 2, s) && (site.context == MarkContext::htmlReading || s.kunojiBackToTag == 0);
  if (smallBefore || smallKanaAt(text, p - 4, s)) range.start = fixedStart(p - 6, site.bound);
  return range;
}

// ／＼ repeats the text before it, once for itself and once more for each ／＼
// right after it.
bool repeatKunoji(Site& site) {
  Converter& cv = site.cv;
  const bool unvoice = cv.settings.unvoiceRepeats != 0;
  RepeatText text;
  RepeatText first;
  if (site.inReading()) {
    text.text = kunojiRangeInReading(site);
    // In a reading the first repetition runs up to the mark, even when the
    // image rule ended the range at the tag.
    first.text = {text.text.start, cv.p};
  } else {
    const std::optional<RepeatText> chosen = kunojiTextInPlain(site);
    if (!chosen) {
      keepMark(site, static_cast<Pos>(kKunoji.size()));
      while (cv.text.matches(cv.p + 1, kKunoji)) {
        ++cv.p;
        keepMark(site, static_cast<Pos>(kKunoji.size()));
      }
      return true;
    }
    text = first = *chosen;
  }
  repeat(site, first, unvoice);
  cv.p += static_cast<Pos>(kKunoji.size());
  while (cv.text.matches(cv.p, kKunoji)) {
    repeat(site, text, unvoice);
    cv.p += static_cast<Pos>(kKunoji.size());
  }
  --cv.p;
  return true;
}

// Three characters, one of them voiced: the first that can be, unless the
// middle or the last is voiced already.
void voiceThreeChars(const Site& site, Pos first, Pos middle, Pos last) {
  if (isVoicedAt(site, last) || isVoicedAt(site, middle)) {
    putCharAt(site, first, Voicing::unchanged);
    putCharAt(site, middle, Voicing::unchanged);
    putCharAt(site, last, Voicing::unchanged);
  } else if (isUnvoicedAt(site, first)) {
    putCharAt(site, first, Voicing::voiced);
    putCharAt(site, middle, Voicing::unchanged);
    putCharAt(site, last, Voicing::unchanged);
  } else if (isUnvoicedAt(site, middle)) {
    putCharAt(site, first, Voicing::unchanged);
    putCharAt(site, middle, Voicing::voiced);
    putCharAt(site, last, Voicing::unchanged);
  } else {
    putCharAt(site, first, Voicing::unchanged);
    putCharAt(site, middle, Voicing::unchanged);
    putCharAt(site, last, Voicing::voiced);
  }
}

// Two characters: the first is voiced when it can be and the last is not
// voiced already; otherwise the last goes through putVoiced.
void voiceTwoChars(const Site& site, Pos first, Pos last) {
  if (!isVoicedAt(site, last) && isUnvoicedAt(site, first)) {
    putCharAt(site, first, Voicing::voiced);
    putCharAt(site, last, Voicing::unchanged);
  } else {
    putCharAt(site, first, Voicing::unchanged);
    putCharAt(site, last, Voicing::voiced);
  }
}

// ／″＼ repeats the text before it once, voiced: とき／″＼ gives ときどき. It
// does not repeat for a mark after it.
bool repeatVoicedKunoji(Site& site) {
  Converter& cv = site.cv;
  const TextView& text = cv.text;
  const ConverterSettings& s = cv.settings;
  const Pos p = cv.p;
  const bool threeChars = smallKanaAt(text, p - 2, s) || smallKanaAt(text, p - 4, s) ||
                          (!site.inReading() && text.isPair(p - 2, text::kHiraganaRi));
  const std::optional<Pos> gap = site.inReading() ? std::nullopt : rubyCloseGap(text, p);
  std::optional<RepeatText> ruby;
  if (threeChars) {
    voiceThreeChars(site, p - 6, p - 4, p - 2);
  } else if (gap && (s.replaceByReading == 0 || !(ruby = rubyRepeat(cv, *gap)))) {
    keepMark(site, static_cast<Pos>(kVoicedKunoji.size()));
    return true;
  } else if (gap) {
    // After an HTML ruby every character of its reading is voiced.
    repeatVoicedRange(site, ruby->text);
    repeatVoicedRange(site, ruby->gap);
  } else {
    voiceTwoChars(site, p - 4, p - 2);
  }
  cv.p += static_cast<Pos>(kVoicedKunoji.size()) - 1;
  return true;
}

// 々々 stands for the two characters before it, written unchanged.
bool repeatKanjiPair(Site& site) {
  Converter& cv = site.cv;
  const Pos p = cv.p;
  RepeatText text{{fixedStart(p - 4, site.bound), p}, {}};
  if (!site.inReading()) {
    if (const auto gap = rubyCloseGap(cv.text, p)) {
      const std::optional<RepeatText> ruby = cv.settings.replaceByReading == 0 ? std::nullopt : rubyRepeat(cv, *gap);
      if (!ruby) {
        keepMark(site, static_cast<Pos>(kKanjiPair.size()));
        return true;
      }
      text = *ruby;
    }
  }
  repeat(site, text, false);
  cv.p += static_cast<Pos>(kKanjiPair.size()) - 1;
  return true;
}

// 々 stands for the character before it, written unchanged; in plain text
// right after an HTML ruby, under expandKunoji, for the ruby's reading.
bool repeatKanji(Site& site) {
  Converter& cv = site.cv;
  const Pos p = cv.p;
  RepeatText text{{fixedStart(p - 2, site.bound), p}, {}};
  if (!site.inReading() && followsRubyClose(cv.text, p, 0)) {
    const std::optional<RepeatText> ruby =
        cv.settings.expandKunoji == 0 || cv.settings.replaceByReading == 0 ? std::nullopt : rubyRepeat(cv, 0);
    if (!ruby) {
      keepMark(site, static_cast<Pos>(kKanjiMark.size()));
      return true;
    }
    text = *ruby;
  }
  repeat(site, text, false);
  cv.p += static_cast<Pos>(kKanjiMark.size()) - 1;
  return true;
}

// A run of kana marks repeats the character before its first mark, each
// mark after its own kind: さゝゞ gives ささざ. Right after a tag the run is
// written as it stands, since it would repeat the tag's last bytes.
bool repeatKana(Site& site) {
  Converter& cv = site.cv;
  const bool afterTag = cv.text.at(cv.p - 1) == '>';
  const Pos q = cv.p - 2;
  for (KanaMark mark = kanaMarkAt(cv.text, cv.p); mark != KanaMark::none; mark = kanaMarkAt(cv.text, cv.p)) {
    if (afterTag) {
      putByte(site, cv.p);
      putByte(site, cv.p + 1);
    } else {
      putCharAt(site, q, mark == KanaMark::voiced ? Voicing::voiced : Voicing::unvoiced);
    }
    cv.p += 2;
  }
  --cv.p;
  return true;
}

bool isKunoji(const TextView& text, Pos p) { return text.matches(p, kKunoji); }
bool isVoicedKunoji(const TextView& text, Pos p) { return text.matches(p, kVoicedKunoji); }
bool isKanjiPair(const TextView& text, Pos p) { return text.matches(p, kKanjiPair); }
bool isKanjiMark(const TextView& text, Pos p) { return text.matches(p, kKanjiMark); }
bool isUnvoicedKanaMark(const TextView& text, Pos p) { return kanaMarkAt(text, p) == KanaMark::unvoiced; }
bool isVoicedKanaMark(const TextView& text, Pos p) { return kanaMarkAt(text, p) == KanaMark::voiced; }

struct MarkCase {
  std::int32_t ConverterSettings::*setting;
  bool (*applies)(const TextView&, Pos);
  bool (*expand)(Site&);
};

// The cases in the order they are tested; the first that applies expands
// the mark. Each test compares bytes in order and stops at the first that
// differs, so none reads past the end of the text.
constexpr MarkCase kMarkCases[] = {
    {&ConverterSettings::expandKunoji, isKunoji, repeatKunoji},              // ／＼
    {&ConverterSettings::expandKunoji, isVoicedKunoji, repeatVoicedKunoji},  // ／″＼
    {&ConverterSettings::expandKunoji, isKanjiPair, repeatKanjiPair},        // 々々
    {&ConverterSettings::expandKanjiRepeat, isKanjiMark, repeatKanji},       // 々
    {&ConverterSettings::expandKanaRepeat, isUnvoicedKanaMark, repeatKana},  // ヽ ゝ
    {&ConverterSettings::expandKanaRepeat, isVoicedKanaMark, repeatKana},    // ヾ ゞ
};

// expandIterationMark lets every character outside the symbol row go at once.
constexpr bool allInSymbolRow(std::span<const text::Char> chars) {
  for (const text::Char c : chars) {
    if (c.lead != text::kSymbolLead) return false;
  }
  return true;
}
static_assert(allInSymbolRow(kMarkFirstChars));

// True when the character at p is the first character of some mark.
bool beginsMark(const TextView& text, Pos p) {
  const std::uint8_t trail = text.at(p + 1);
  for (const text::Char c : kMarkFirstChars) {
    if (c.trail == trail) return true;
  }
  return false;
}

}  // namespace

bool expandIterationMark(Converter& cv, MarkContext context, Pos readingStart) {
  // Every mark begins in the symbol row; most characters are let go here.
  if (cv.byte() != text::kSymbolLead || !beginsMark(cv.text, cv.p)) return false;
  Site site{cv, context, context == MarkContext::plainText ? 0 : readingStart};
  for (const MarkCase& mark : kMarkCases) {
    if (cv.settings.*mark.setting != 0 && mark.applies(cv.text, cv.p)) return mark.expand(site);
  }
  return false;
}

bool expandMarksInText(Converter& cv) { return expandIterationMark(cv, MarkContext::plainText, 0); }

}  // namespace kanaro::convert
