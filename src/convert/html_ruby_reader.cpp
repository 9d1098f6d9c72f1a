#include "convert/html_ruby_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "convert/forward_search.h"
#include "convert/html_tags.h"
#include "convert/markup_set.h"
#include "convert/reading_filters.h"
#include "convert/ruby_steps.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

// The '>' of "</ruby>", counted from its '<'.
constexpr Pos kCloseLast = 6;

// As in HTML, a '<' opens a tag only before a letter, '/', '!' or '?';
// otherwise it is a character, as in "1<2".
bool opensTag(std::uint8_t b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '/' || b == '!' || b == '?';
}

// Where the text of an element goes as its tags open and close the parts
// of a ruby. The end tags of <rt> and <rp> may be left out: the next part's
// start tag ends them, as in HTML.
// Where the text of an element goes as its tags open and close the parts
// of a ruby: pieces of the text, in order, joined when they touch. The end
// tags of <rt> and <rp> may be left out: the next part's start tag ends
// them, as in HTML.
class Parts {
 public:
  Parts(std::vector<Range>& base, std::vector<Range>& reading, std::vector<Range>& containerReading)
      : base_(base), reading_(reading), containerReading_(containerReading) {
    base_.clear();
    reading_.clear();
    containerReading_.clear();
  }

  void tag(TagHead head) {
    switch (head.name) {
      case TagName::rt:
        inRt_ = inRtcRt_ = inRp_ = false;
        if (head.end) break;
        if (inRtc_) {
          inRtcRt_ = sawRtcRt_ = true;
        } else {
          inRt_ = sawRt_ = true;
        }
        break;
      case TagName::rp:
        inRt_ = inRtcRt_ = false;
        inRp_ = !head.end;
        break;
      case TagName::rtc:
        inRt_ = inRtcRt_ = inRp_ = false;
        inRtc_ = !head.end;
        break;
      case TagName::rb:
        if (!head.end) inRt_ = inRtcRt_ = inRp_ = inRtc_ = false;
        break;
      case TagName::ruby:
      case TagName::img:
      case TagName::other: break;
    }
  }

  // The text from `start` to `end` at this point: the base's, a reading's,
  // or nobody's.
  void text(Pos start, Pos end) {
    if (inRp_) return;
    if (inRtc_) {
      if (inRtcRt_) add(containerReading_, start, end);
      return;
    }
    add(inRt_ ? reading_ : base_, start, end);
  }
  void baseTag(Pos start, Pos end) {
    if (inBase()) add(base_, start, end);
  }
  bool inBase() const { return !inRt_ && !inRp_ && !inRtc_; }

  // False when the element holds no <rt>. The readings inside <rtc> count
  // only when there are no others.
  bool finish() {
    if (sawRt_) return true;
    if (!sawRtcRt_) return false;
    reading_.swap(containerReading_);
    return true;
  }

 private:
  static void add(std::vector<Range>& pieces, Pos start, Pos end) {
    if (!pieces.empty() && pieces.back().end == start) {
      pieces.back().end = end;
    } else {
      pieces.push_back({start, end});
    }
  }

  std::vector<Range>& base_;
  std::vector<Range>& reading_;
  std::vector<Range>& containerReading_;
  bool inRt_ = false, inRp_ = false, inRtc_ = false, inRtcRt_ = false;
  bool sawRt_ = false, sawRtcRt_ = false;
};

// The first '>' at or after `from`, or `limit` when there is none before
// it. Tags are short, so a short stretch is looked at directly; beyond it the
// Converter's remembered search answers, so that many '<' with no '>' after
// them cost one search.
Pos tagEndBefore(Converter& cv, Pos from, Pos limit) {
  constexpr Pos kShortTag = 64;
  const std::uint8_t* data = cv.text.data();
  const Pos near = std::min(from + kShortTag, limit);
  for (Pos q = from; q < near; ++q) {
    if (data[q] == '>') return q;
  }
  return near == limit ? limit : std::min(cv.nextTagEnd.next(cv.text, near), limit);
}

// Gathers where the base and the reading of the element whose content runs
// from `from` to `close`, the '<' of its "</ruby>", lie; false when it holds
// no <rt>. A tag runs from its '<' to its first '>'; a '<' whose tag would
// not end before the close is a character, so nothing after it is lost.
// Every '<' of the element is looked at, even one after a lead byte: in an
// element, '<' is markup.
bool gatherElement(Converter& cv, Pos from, Pos close) {
  const TextView& text = cv.text;
  const std::uint8_t* data = text.data();
  const bool keepTags = !cv.settings.dropTags;
  Parts parts(cv.elementBase, cv.elementReading, cv.elementContainerReading);
  for (Pos q = from; q < close;) {
    const void* lt = std::memchr(data + q, '<', static_cast<std::size_t>(close - q));
    const Pos end = lt ? static_cast<const std::uint8_t*>(lt) - data : close;
    if (end > q) {
      parts.text(q, end);
      q = end;
      continue;
    }
    if (opensTag(text.at(q + 1))) {
      // Nothing after the '<' up to the end of the name is a '>'.
      const TagHead head = tagHeadAt(text, q);
      const Pos gt = text.at(head.after) == '>' ? head.after : tagEndBefore(cv, head.after, close);
      if (gt < close) {
        parts.tag(head);
        // Tags other than those of ruby markup stay in the base as the
        // other tags of the text do: all with dropTags off, image tags
        // always.
        const bool rubyTag = head.name != TagName::img && head.name != TagName::other;
        if (!rubyTag && (keepTags || head.name == TagName::img)) parts.baseTag(q, gt + 1);
        q = gt + 1;
        continue;
      }
    }
    parts.text(q, q + 1);
    ++q;
  }
  return parts.finish();
}

// The pieces joined into `joined`, after `prefix`.
std::string_view join(const TextView& text, const std::vector<Range>& pieces, std::string_view prefix,
                      std::string& joined) {
  // Sized once and filled piece by piece: the pieces are a few bytes each.
  std::size_t length = prefix.size();
  for (const Range& piece : pieces) length += static_cast<std::size_t>(piece.end - piece.start);
  joined.resize(length);
  char* to = joined.data();
  // An empty prefix may have no bytes at all to copy from.
  if (!prefix.empty()) std::memcpy(to, prefix.data(), prefix.size());
  to += prefix.size();
  for (const Range& piece : pieces) {
    const auto n = static_cast<std::size_t>(piece.end - piece.start);
    std::memcpy(to, text.data() + piece.start, n);
    to += n;
  }
  return joined;
}

std::string_view bytesOf(const TextView& text, Range range) {
  return {reinterpret_cast<const char*>(text.data() + range.start), static_cast<std::size_t>(range.end - range.start)};
}

// A reading of one piece that ends at "</rt", with no '<' in it and none
// taken as a trail byte, reads in place as a reading of the fixed form
// does: its gathered text would be the same, after the same '>'.
bool readsInPlace(const TextView& text, const std::vector<Range>& reading) {
  if (reading.size() != 1) return false;
  const Range r = reading[0];
  if (!text.matches(r.end, "</rt") || isTrailByteAt(text, r.start, r.end) || text.at(r.start - 1) != '>') return false;
  return std::memchr(text.data() + r.start, '<', static_cast<std::size_t>(r.end - r.start)) == nullptr;
}

// The common shapes of an element are read where they stand: "<ruby>", the
// base bare or in <rb>…</rb>, <rp>…</rp> or none, <rt>reading</rt>, <rp>…</rp>
// or none, and "</ruby>" in any case, with no other '<' in them. Their parts
// are those the gathering would find.
struct SimpleElement {
  Pos base = 0, baseEnd = 0;        // the base
  Pos reading = 0, readingEnd = 0;  // up to the '<' of </rt>
  Pos close = 0;                    // the '<' of </ruby>
};

// True when the text at q begins with the tag `tag`.
template <std::size_t N>
bool hasTag(const TextView& text, Pos q, const char (&tag)[N]) {
  return q + static_cast<Pos>(N - 1) <= text.size() && std::memcmp(text.data() + q, tag, N - 1) == 0;
}

// Past "<rp>…</rp>" at q, or q when there is none.
[[gnu::always_inline]] inline Pos pastParenPart(const TextView& text, Pos q) {
  if (!hasTag(text, q, "<rp>")) return q;
  const Pos end = findByte(text, q + 4, '<');
  return hasTag(text, end, "</rp>") ? end + 5 : q;
}

std::optional<SimpleElement> simpleElementAt(const TextView& text, Pos lt) {
  if (!hasTag(text, lt, "<ruby>")) return std::nullopt;
  SimpleElement e;
  Pos q = lt + 6;
  if (hasTag(text, q, "<rb>")) {
    e.base = q + 4;
    e.baseEnd = findByte(text, e.base, '<');
    if (!hasTag(text, e.baseEnd, "</rb>")) return std::nullopt;
    q = e.baseEnd + 5;
  } else {
    e.base = q;
    e.baseEnd = q = findByte(text, q, '<');
  }
  q = pastParenPart(text, q);
  if (!hasTag(text, q, "<rt>")) return std::nullopt;
  e.reading = q + 4;
  e.readingEnd = findByte(text, e.reading, '<');
  // Read in place, the reading must end where its capture ends.
  if (!hasTag(text, e.readingEnd, "</rt>") || quickIsTrailByteAt(text, e.reading, e.readingEnd)) return std::nullopt;
  q = pastParenPart(text, e.readingEnd + 5);
  if (!isRubyCloseAt(text, q)) return std::nullopt;
  e.close = q;
  return e;
}

// An element of base and reading pairs, "<ruby>漢<rt>かん</rt>字<rt>じ</rt></ruby>",
// each base bare, with no other '<' in it: its pieces are put where
// gatherElement puts them (empty pieces left out) and the '<' of its
// "</ruby>" is returned. Read this way, an element is not parsed tag by tag.
std::optional<Pos> pairsElementAt(Converter& cv, Pos lt) {
  const TextView& text = cv.text;
  if (!hasTag(text, lt, "<ruby>")) return std::nullopt;
  cv.elementBase.clear();
  cv.elementReading.clear();
  cv.elementContainerReading.clear();
  bool anyPair = false;
  for (Pos q = lt + 6;;) {
    const Pos baseEnd = findByte(text, q, '<');
    if (anyPair && isRubyCloseAt(text, baseEnd)) {
      if (baseEnd > q) cv.elementBase.push_back({q, baseEnd});
      return baseEnd;
    }
    if (!hasTag(text, baseEnd, "<rt>")) return std::nullopt;
    const Pos reading = baseEnd + 4;
    const Pos readingEnd = findByte(text, reading, '<');
    if (!hasTag(text, readingEnd, "</rt>")) return std::nullopt;
    if (baseEnd > q) cv.elementBase.push_back({q, baseEnd});
    if (readingEnd > reading) cv.elementReading.push_back({reading, readingEnd});
    anyPair = true;
    q = readingEnd + 5;
  }
}

// Writes and learns the ruby whose base is `base` and whose reading is the
// reading that `readingConverter` holds at its p, in `form`; leaves p on the
// '>' of the close at `close`.
void writeElementRuby(Converter& cv, Pos lt, std::string_view base, Converter& readingConverter, ReadingForm form,
                      Pos close) {
  const ConverterSettings& s = cv.settings;
  noteJoinBefore(cv, lt);
  openRuby(cv, Notation::html);
  cv.store.captureBytes(reinterpret_cast<const std::uint8_t*>(base.data()), base.size());
  if (!s.replaceByReading || s.htmlRuby) cv.write(base);
  cv.store.endBase();
  if (s.htmlRuby) cv.write(markupSetOf(Notation::html).middle);
  // The reading goes through the same filters and conversions as the
  // reading of any ruby.
  const ReadingEnd end = readReading(readingConverter, form);
  cv.p = close + kCloseLast;
  closeRuby(cv, Notation::html, {end.dropped, false});
}

// Remembers the ruby just read, whose close p is on, for the iteration
// marks that may follow it.
void noteElementRuby(Converter& cv, std::optional<Range> reading) {
  cv.elementRubyClose = cv.p;
  cv.elementRubyReading = reading;
}

// readRubyElement for the elements simpleElementAt does not read: apart,
// so that the common ones are read without its frame.
[[gnu::noinline]] bool readOtherElement(Converter& cv, Pos lt) {
  const TextView& text = cv.text;
  Pos close = 0;
  // Judging every character, the reference scan parses every element.
  const std::optional<Pos> pairsClose =
      cv.stopSearch != StopSearch::byCharacter ? pairsElementAt(cv, lt) : std::optional<Pos>();
  if (pairsClose) {
    close = *pairsClose;
  } else {
    const std::uint8_t after = text.at(lt + 5);
    if (after != '>' && !isHtmlSpace(after)) return false;
    const Pos openingEnd = tagEndBefore(cv, lt + 5, text.size());
    if (openingEnd >= text.size()) return false;
    const Pos from = openingEnd + 1;
    close = cv.nextRubyClose.next(text, from);
    if (close >= text.size()) return false;
    // An opening inside an element that held no <rt> opens an element that
    // ends at the same close and holds no <rt> either.
    if (close == cv.elementWithoutReadingClose && from >= cv.elementWithoutReadingFrom) return false;
    if (!gatherElement(cv, from, close)) {
      cv.elementWithoutReadingFrom = from;
      cv.elementWithoutReadingClose = close;
      return false;
    }
  }

  const std::string_view base =
      cv.elementBase.size() == 1 ? bytesOf(text, cv.elementBase[0]) : join(text, cv.elementBase, {}, cv.joinedBase);
  if (readsInPlace(text, cv.elementReading)) {
    const Range reading = cv.elementReading[0];
    cv.p = reading.start;
    writeElementRuby(cv, lt, base, cv, ReadingForm::html, close);
    noteElementRuby(cv, reading);
    return true;
  }
  // Otherwise the reading is read from a text of its own, after the '>' it
  // begins with.
  Converter reading(cv.settings, cv.store, TextView(join(text, cv.elementReading, ">", cv.joinedReading)), cv.out);
  // Its characters are judged as the element's are, one by one in the
  // reference scan.
  reading.stopSearch = cv.stopSearch;
  reading.p = 1;
  writeElementRuby(cv, lt, base, reading, ReadingForm::gathered, close);
  noteElementRuby(cv, std::nullopt);
  return true;
}

}  // namespace

bool readRubyElement(Converter& cv) {
  const TextView& text = cv.text;
  const Pos lt = cv.p - 1;
  if (const auto simple = simpleElementAt(text, lt)) {
    const std::string_view base(reinterpret_cast<const char*>(text.data() + simple->base),
                                static_cast<std::size_t>(simple->baseEnd - simple->base));
    cv.p = simple->reading;
    writeElementRuby(cv, lt, base, cv, ReadingForm::html, simple->close);
    noteElementRuby(cv, Range{simple->reading, simple->readingEnd});
    return true;
  }
  return readOtherElement(cv, lt);
}

}  // namespace kanaro::convert
