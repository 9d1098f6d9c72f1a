#include "convert/plain_char.h"

#include "convert/rule_list.h"
#include "text/sjis.h"
#include "text/tables.h"

namespace kanaro::convert {
namespace {

using text::Char;

// The lead byte of the first kanji row (亜 is 0x88 0x9F); the historical kana
// rules ask for a byte of at least this two places back.
constexpr std::uint8_t kFirstKanjiLead = 0x88;

// つ before these becomes っ.
constexpr Char kTaRow[] = {text::kHiraganaTa, text::kHiraganaChi, text::kHiraganaTsu, text::kHiraganaTe,
                           text::kHiraganaTo};  // た ち つ て と

bool beforeTaRow(const Converter& cv) {
  for (const Char c : kTaRow) {
    if (cv.text.isPair(cv.p + 2, c)) return true;
  }
  return false;
}

// A historical spelling after a kanji and its modern kana; `when`, if set,
// must hold as well.
struct ModernKana {
  Char historical;
  Char modern;
  bool (*when)(const Converter&) = nullptr;
};

// Tried in this order; the first whose character stands at p decides.
constexpr ModernKana kModernKana[] = {
    {text::kHiraganaTsu, text::kHiraganaSmallTsu, beforeTaRow},  // つ → っ before た ち つ て と
    {text::kHiraganaHi, text::kHiraganaI},                       // ひ → い
    {text::kHiraganaFu, text::kHiraganaU},                       // ふ → う
    {text::kHiraganaHe, text::kHiraganaE},                       // へ → え
    {text::kHiraganaHo, text::kHiraganaO},                       // ほ → お
    {text::kKatakanaSmallTsu, text::kHiraganaSmallTsu},          // ッ → っ
    {text::kKatakanaTsu, text::kHiraganaSmallTsu},               // ツ → っ
};
static_assert([] {
  for (const ModernKana& rule : kModernKana) {
    if (rule.historical.lead != text::kHiraganaLead && rule.historical.lead != text::kKatakanaLead) return false;
  }
  return true;
}());

// With dropTags on, an image tag that no annotation took is dropped up to
// its '>'.
KANARO_RULE bool dropImageTag(Converter& cv) {
  if (!cv.settings.dropTags || cv.byte() != '<') return false;
  while (cv.byte() != '>') {
    if (cv.byte() == 0) {
      cv.endScan();
      break;
    }
    ++cv.p;
  }
  return true;
}

// With modernizeKana on, a historical spelling after a kanji is written in
// modern kana. Only the byte two places back is looked at: normally the
// lead byte of the kanji before.
KANARO_RULE bool modernizeKana(Converter& cv) {
  if (!cv.settings.modernizeKana || cv.byte(-2) < kFirstKanjiLead) return false;
  // Every historical spelling is a hiragana or a katakana.
  if (cv.byte() != text::kHiraganaLead && cv.byte() != text::kKatakanaLead) return false;
  for (const ModernKana& rule : kModernKana) {
    if (!cv.text.isPair(cv.p, rule.historical)) continue;
    if (rule.when != nullptr && !rule.when(cv)) return false;
    cv.writer.putPair(rule.modern.lead, rule.modern.trail, false);
    ++cv.p;
    return true;
  }
  return false;
}

// Only the historical spellings change, and changedChars lists them.
bool changedByModernizeKana(std::uint8_t, const ConverterSettings&) { return false; }

// With katakanizeBeforeChoon on, a hiragana before ー is written in katakana.
KANARO_RULE bool katakanizeBeforeChoon(Converter& cv) {
  if (!cv.settings.katakanizeBeforeChoon || !text::isHiragana(cv.byte(), cv.byte(1)) ||
      !cv.text.isPair(cv.p + 2, text::kChoon)) {
    return false;
  }
  putKatakana(cv.text, cv.p, cv.writer);
  cv.writer.putPair(text::kChoon.lead, text::kChoon.trail, false);
  cv.p += 3;
  return true;
}

// Only a hiragana before ー changes, and changedBeforeNext names it.
bool changedByKatakanizeBeforeChoon(std::uint8_t, const ConverterSettings&) { return false; }

// With modernizeCharacters on, an old character form is written in its new
// form, any other character unchanged.
KANARO_RULE bool writeNewForm(Converter& cv) {
  if (!cv.settings.modernizeCharacters) return false;
  putNewForm(cv.text, cv.p, false, cv.writer);
  ++cv.p;
  return true;
}

// Only the old forms change, and changedChars lists them.
bool changedByNewForms(std::uint8_t, const ConverterSettings&) { return false; }

KANARO_RULE bool writeUnchanged(Converter& cv) {
  cv.writer.putChar(cv.text, cv.p, false);
  ++cv.p;
  return true;
}

bool changesNothing(std::uint8_t, const ConverterSettings&) { return false; }

// A rule of writePlainChar: `write` applies it, true when it consumed the
// position; `changes` tells, for a lead byte, whether the rule may write a
// character of that lead byte otherwise than as it stands.
struct PlainCharRule {
  bool (*write)(Converter&);
  bool (*changes)(std::uint8_t lead, const ConverterSettings&);
};

// The rules in order; the first that applies consumes the position.
constexpr PlainCharRule kPlainCharRules[] = {
    {dropImageTag, changesNothing},  // an image tag is never a two-byte character
    {modernizeKana, changedByModernizeKana}, {katakanizeBeforeChoon, changedByKatakanizeBeforeChoon},
    {writeNewForm, changedByNewForms},       {writeUnchanged, changesNothing},
};

}  // namespace

bool writePlainChar(Converter& cv) {
  // The last rule always applies.
  firstRuleThat<kPlainCharRules>([&](const PlainCharRule& rule) { return rule.write(cv); });
  return true;
}

bool writesUnchanged(std::uint8_t lead, const ConverterSettings& s) {
  for (const PlainCharRule& rule : kPlainCharRules) {
    if (rule.changes(lead, s)) return false;
  }
  return true;
}

std::optional<ChangedBeforeNext> changedBeforeNext(const ConverterSettings& s) {
  if (!s.katakanizeBeforeChoon) return std::nullopt;
  return ChangedBeforeNext{text::kHiraganaLead, text::kChoon};
}

std::vector<std::uint8_t> changedChars(const ConverterSettings& s) {
  std::vector<std::uint8_t> chars;
  if (s.modernizeCharacters) chars.assign(text::oldForms.begin(), text::oldForms.end());
  if (s.modernizeKana) {
    for (const ModernKana& rule : kModernKana) {
      chars.push_back(rule.historical.lead);
      chars.push_back(rule.historical.trail);
    }
  }
  return chars;
}

}  // namespace kanaro::convert
