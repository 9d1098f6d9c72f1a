#include "convert/aozora_ruby_reader.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "convert/markup_set.h"
#include "convert/ruby_steps.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

using text::kCloseDoubleAngle;
using text::kOpenDoubleAngle;
using text::kVerticalLine;

constexpr auto kBar = text::spell(kVerticalLine);                                   // ｜
constexpr auto kOpen = text::spell(kOpenDoubleAngle);                               // 《
constexpr auto kClose = text::spell(kCloseDoubleAngle);                             // 》
constexpr auto kParenOpen = text::spell(text::kOpenParen);                          // （
constexpr auto kEmphasisOpen = text::spell(kOpenDoubleAngle, kOpenDoubleAngle);     // 《《
constexpr auto kEmphasisClose = text::spell(kCloseDoubleAngle, kCloseDoubleAngle);  // 》》

// The forms a ruby of the notation is written in. Under htmlRuby each ruby
// is written back in its own.
enum class Form { bar, run, barParen, barAsciiParen };
constexpr MarkupSet kForms[] = {
    {kBar, kOpen, kClose},            // ｜base《reading》
    {"", kOpen, kClose},              // kanji《reading》
    {kBar, kParenOpen, kParenClose},  // ｜base（reading）
    {kBar, "(", ")"},                 // ｜base(reading)
};
const MarkupSet& markupOf(Form form) { return kForms[static_cast<std::size_t>(form)]; }

// Which of the remembered walks looks for the form's closer: 》, ） or ).
RememberedWalk& closerWalk(AozoraLookahead& lookahead, Form form) {
  switch (form) {
    case Form::bar:
    case Form::run: return lookahead.closers[0];
    case Form::barParen: return lookahead.closers[1];
    case Form::barAsciiParen: return lookahead.closers[2];
  }
  return lookahead.closers[0];
}

// A ruby found ahead of the scan, all its markup on one line.
struct FoundRuby {
  Form form = Form::bar;
  Pos base = 0;    // its first byte
  Pos opener = 0;  // the 《 （ or ( that ends the base
  Pos closer = 0;  // the 》 ） or ) that ends the reading
};

bool isLineEnd(std::uint8_t b) { return b == '\r' || b == '\n'; }

Pos charLength(const text::TextView& text, Pos x) { return text::isLeadByte(text.at(x)) ? 2 : 1; }

// A character of a run that is a base without ｜: a kanji (from 亜 on, the
// rows after the standard kanji and the user-defined area included), 々, 〆
// or ヶ. A lead byte that ends the text is none.
// Judged by the lead byte first: the lead bytes of the kanji rows after
// 亜's take every second byte, 亜's own from 亜 on; 々 〆 and ヶ are the only
// others.
enum class RunLead : std::uint8_t { none, kanji, fromFirstKanji, nomaOrShime, smallKe };
constexpr std::array<RunLead, 256> kRunLeads = [] {
  std::array<RunLead, 256> leads{};
  for (int b = text::kFirstKanji.lead + 1; b <= text::kLastKanjiLead; ++b) {
    if (b <= 0x9F || b >= 0xE0) leads[static_cast<std::size_t>(b)] = RunLead::kanji;
  }
  leads[text::kFirstKanji.lead] = RunLead::fromFirstKanji;
  leads[text::kNoma.lead] = RunLead::nomaOrShime;
  leads[text::kKatakanaSmallKe.lead] = RunLead::smallKe;
  return leads;
}();
static_assert(text::kNoma.lead == text::kShime.lead);

[[gnu::always_inline]] inline bool isRunChar(const text::TextView& text, Pos x) {
  if (x < 0 || x + 1 >= text.size()) return false;
  const std::uint8_t b2 = text.data()[x + 1];
  switch (kRunLeads[text.data()[x]]) {
    case RunLead::none: return false;
    case RunLead::kanji: return true;
    case RunLead::fromFirstKanji: return b2 >= text::kFirstKanji.trail;
    case RunLead::nomaOrShime: return b2 == text::kNoma.trail || b2 == text::kShime.trail;
    case RunLead::smallKe: return b2 == text::kKatakanaSmallKe.trail;
  }
  return false;
}

// The first `closer` at a character boundary from `from` on, before the
// line ends; nothing when the line or the text ends first.
std::optional<Pos> closerOnLine(const text::TextView& text, Pos from, std::string_view closer, RememberedWalk& walk) {
  const Pos at = walk.find(text, from, [&](Pos x) { return isLineEnd(text.at(x)) || text.matches(x, closer); });
  if (text.matches(at, closer)) return at;
  return std::nullopt;
}

enum class BarMeaning { text, escape, ruby };

// What the ｜ at p stands for: ｜《 is a plain 《; a base up to the first 《
// （ or ( on the line, then its reading closed on the same line, is a ruby;
// anything else leaves the ｜ as text: another ｜, the line's or the text's
// end before an opener, no base before （ or (, 《《 (emphasis), a reading
// not closed on the line.
BarMeaning barAt(const text::TextView& text, Pos p, AozoraLookahead& lookahead, FoundRuby& ruby) {
  const Pos base = p + 2;
  if (text.matches(base, kOpen)) return BarMeaning::escape;
  Pos x = base;
  Form form = Form::bar;
  for (;; x += charLength(text, x)) {
    const std::uint8_t b = text.at(x);
    if (x >= text.size() || isLineEnd(b) || text.matches(x, kBar)) return BarMeaning::text;
    if (text.matches(x, kOpen)) {
      form = Form::bar;
      break;
    }
    if (text.matches(x, kParenOpen)) {
      form = Form::barParen;
      break;
    }
    if (b == '(') {
      form = Form::barAsciiParen;
      break;
    }
  }
  if (x == base) return BarMeaning::text;
  if (form == Form::bar && text.matches(x + 2, kOpen)) return BarMeaning::text;
  const MarkupSet& markup = markupOf(form);
  const auto closer =
      closerOnLine(text, x + static_cast<Pos>(markup.middle.size()), markup.close, closerWalk(lookahead, form));
  if (!closer) return BarMeaning::text;
  ruby = FoundRuby{form, base, x, *closer};
  return BarMeaning::ruby;
}

// The ruby whose base is the run of kanji from p, when 《reading》 follows the
// run on the same line. The run's end is found once for the whole run, and
// judged once.
std::optional<FoundRuby> runRubyAt(const text::TextView& text, Pos p, AozoraLookahead& lookahead) {
  const Pos end = lookahead.kanjiRun.find(text, p, [&](Pos x) { return !isRunChar(text, x); });
  if (end != lookahead.judgedRunEnd) {
    lookahead.judgedRunEnd = end;
    lookahead.judgedRunCloser = -1;
    if (text.isPair(end, kOpenDoubleAngle) && !text.isPair(end + 2, kOpenDoubleAngle)) {
      if (const auto closer = closerOnLine(text, end + 2, kClose, closerWalk(lookahead, Form::run))) {
        lookahead.judgedRunCloser = *closer;
      }
    }
  }
  if (lookahead.judgedRunCloser < 0) return std::nullopt;
  return FoundRuby{Form::run, p, end, lookahead.judgedRunCloser};
}

// Reads the ruby found, p on its first byte: the base is captured (and
// written as it stands where the settings ask), then the reading, from the
// text cut at the closer, as the other notations' readings are.
void readRuby(Converter& cv, const FoundRuby& ruby) {
  const ConverterSettings& s = cv.settings;
  const MarkupSet& markup = markupOf(ruby.form);
  openRuby(cv, Notation::aozora, markup.open);
  const bool writeBase = !s.replaceByReading || s.htmlRuby;
  for (Pos x = ruby.base; x < ruby.opener; ++x) writeAndCapture(cv, cv.text.at(x), writeBase);
  cv.store.endBase();
  if (s.htmlRuby) cv.write(markup.middle);
  Converter reading(s, cv.store, cv.text.upTo(ruby.closer), cv.out);
  reading.p = ruby.opener + static_cast<Pos>(markup.middle.size());
  const ReadingEnd end = readReading(reading, ReadingForm::aozora);
  cv.p = ruby.closer + static_cast<Pos>(markup.close.size()) - 1;
  closeRuby(cv, Notation::aozora, {end.dropped, false}, markup.close);
}

// 《《 at p: emphasis, when its 》》 stands on the same line. In a run of
// more than two 》 the last two end it, so that a ruby inside may end with
// the first.
bool openEmphasis(Converter& cv) {
  const text::TextView& text = cv.text;
  const auto close = closerOnLine(text, cv.p + 4, kEmphasisClose, cv.aozora.scan.emphasisCloser);
  if (!close) return false;
  Pos last = *close;
  while (text.matches(last + 4, kClose)) last += 2;
  cv.aozora.emphasisClose = last;
  if (cv.settings.htmlRuby) cv.write(kEmphasisOpen);
  cv.p += 3;
  return true;
}

bool closeEmphasis(Converter& cv) {
  cv.aozora.emphasisClose = -1;
  if (cv.settings.htmlRuby) cv.write(kEmphasisClose);
  cv.p += 3;
  return true;
}

}  // namespace

bool readAozoraRuby(Converter& cv) {
  if (!cv.settings.readAozoraRuby) return false;
  const text::TextView& text = cv.text;
  AozoraState& state = cv.aozora;
  // A character of the run of kanji found to be no base declines as its
  // first did.
  if (state.insidePlainRun(cv.p)) return false;
  // ｜, 《《 and 》》 share their lead byte; a kanji, as most characters
  // here are, has another.
  static_assert(text::kVerticalLine.lead == text::kOpenDoubleAngle.lead &&
                text::kVerticalLine.lead == text::kCloseDoubleAngle.lead);
  if (cv.byte() == text::kVerticalLine.lead) {
    if (text.matches(cv.p, kBar)) {
      FoundRuby ruby;
      switch (barAt(text, cv.p, state.scan, ruby)) {
        case BarMeaning::escape:
          if (cv.settings.htmlRuby) cv.write(kBar);
          cv.write(kOpen);
          cv.p += 3;
          return true;
        case BarMeaning::ruby: readRuby(cv, ruby); return true;
        case BarMeaning::text: return false;
      }
    }
    if (text.matches(cv.p, kEmphasisOpen)) return openEmphasis(cv);
    if (cv.p == state.emphasisClose && text.matches(cv.p, kEmphasisClose)) return closeEmphasis(cv);
  }
  if (isRunChar(text, cv.p)) {
    if (const auto ruby = runRubyAt(text, cv.p, state.scan)) {
      readRuby(cv, *ruby);
      return true;
    }
    state.plainRunFrom = cv.p;
    state.plainRunEnd = state.scan.judgedRunEnd;
  }
  return false;
}

Pos endBeforeAozoraBase(const text::TextView& text, Pos from, Pos q, const AozoraState& state) {
  // Most runs end where no kanji stands right before: whatever character
  // ends at q - 1, a kanji there would begin at q - 2.
  if (q - 2 < from || !isRunChar(text, q - 2)) return q;
  if (!text.isPair(q, kOpenDoubleAngle) && !isRunChar(text, q)) return q;
  if (state.insidePlainRun(from) && q <= state.plainRunEnd) return q;
  // The start of the last run of kanji before q, walking from `from`.
  Pos start = q;
  for (Pos x = from; x < q;) {
    if (isRunChar(text, x)) {
      if (start == q) start = x;
      x += 2;
    } else {
      start = q;
      x += charLength(text, x);
    }
  }
  return start;
}

std::optional<Pos> aozoraRubyWithin(Converter& cv, Pos p, Pos end) {
  const text::TextView& text = cv.text;
  AozoraState& state = cv.aozora;
  // The walk goes on from where it stopped while p lies in what it has
  // passed, before the ruby it found; otherwise it starts again after p.
  const bool goesOn =
      state.walkFrom >= 0 && p >= state.walkFrom && (state.nextRuby >= 0 ? p < state.nextRuby : p < state.walkAt);
  if (!goesOn) {
    // A match of whole run characters only, as most are, holds none: a
    // run's ruby begins after a character that is not of the run, and ｜ is
    // none. The walk is left where it would have ended. A match within the
    // run of kanji that the scan found to be no base is one without a look.
    Pos x = p;
    if (state.insidePlainRun(p) && end <= state.plainRunEnd && (end - p) % 2 == 0) x = end;
    while (x < end && isRunChar(text, x)) x += 2;
    if (x == end) {
      state.walkFrom = p;
      state.walkAt = x;
      state.walkAfterRunChar = true;
      state.nextRuby = -1;
      return std::nullopt;
    }
    state.walkFrom = p;
    state.walkAt = p + charLength(text, p);
    state.walkAfterRunChar = isRunChar(text, p);
    state.nextRuby = -1;
  }
  while (state.nextRuby < 0 && state.walkAt < end) {
    const Pos x = state.walkAt;
    FoundRuby ruby;
    const bool run = isRunChar(text, x);
    if ((text.matches(x, kBar) && barAt(text, x, state.annotation, ruby) != BarMeaning::text) ||
        (run && !state.walkAfterRunChar && runRubyAt(text, x, state.annotation))) {
      state.nextRuby = x;
      break;
    }
    state.walkAfterRunChar = run;
    state.walkAt += charLength(text, x);
  }
  if (state.nextRuby >= 0 && state.nextRuby < end) return state.nextRuby;
  return std::nullopt;
}

}  // namespace kanaro::convert
