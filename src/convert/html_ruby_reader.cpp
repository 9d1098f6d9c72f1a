#include "convert/html_ruby_reader.h"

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
class Parts {
 public:
  Parts(std::string& base, std::string& reading, std::string& containerReading)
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
      case TagName::other:
        break;
    }
  }

  // Where the text at this point goes: the base, a reading, or nowhere.
  std::string* sink() {
    if (inRp_) return nullptr;
    if (inRtc_) return inRtcRt_ ? &containerReading_ : nullptr;
    return inRt_ ? &reading_ : &base_;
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
  std::string& base_;
  std::string& reading_;
  std::string& containerReading_;
  bool inRt_ = false, inRp_ = false, inRtc_ = false, inRtcRt_ = false;
  bool sawRt_ = false, sawRtcRt_ = false;
};

// Gathers the base and the reading of the element whose content runs from
// `from` to `close`, the '<' of its "</ruby>", into the Converter's
// element strings; false when it holds no <rt>. A tag runs from its '<' to
// its first '>'; a '<' whose tag would not end before the close is a
// character, so nothing after it is lost. Characters are read two bytes at
// a time, except that a lead byte before a '<' stands alone, so that every
// '<' of the element is seen.
bool gatherElement(Converter& cv, Pos from, Pos close) {
  const TextView& text = cv.text;
  const bool keepTags = !cv.settings.dropTags;
  Parts parts(cv.elementBase, cv.elementReading, cv.elementContainerReading);
  const auto bytes = [&](Pos at, Pos length) {
    return std::string_view(reinterpret_cast<const char*>(text.data() + at), static_cast<std::size_t>(length));
  };
  for (Pos q = from; q < close;) {
    const std::uint8_t b = text.at(q);
    if (b == '<' && opensTag(text.at(q + 1))) {
      const Pos gt = cv.nextTagEnd.next(text, q + 1);
      if (gt < close) {
        const TagHead head = tagHeadAt(text, q);
        parts.tag(head);
        // Tags other than those of ruby markup stay in the base as the
        // other tags of the text do: all with dropTags off, image tags
        // always.
        const bool rubyTag = head.name != TagName::img && head.name != TagName::other;
        if (!rubyTag && parts.inBase() && (keepTags || head.name == TagName::img)) {
          cv.elementBase += bytes(q, gt + 1 - q);
        }
        q = gt + 1;
        continue;
      }
    }
    const Pos length = text::isLeadByte(b) && text.at(q + 1) != '<' ? 2 : 1;
    if (std::string* sink = parts.sink()) *sink += bytes(q, length);
    q += length;
  }
  return parts.finish();
}

}  // namespace

bool readRubyElement(Converter& cv) {
  const TextView& text = cv.text;
  const ConverterSettings& s = cv.settings;
  const Pos lt = cv.p - 1;
  const std::uint8_t after = text.at(lt + 5);
  if (after != '>' && !isHtmlSpace(after)) return false;
  const Pos openingEnd = cv.nextTagEnd.next(text, lt + 5);
  if (openingEnd >= text.size()) return false;
  const Pos from = openingEnd + 1;
  const Pos close = cv.nextRubyClose.next(text, from);
  if (close >= text.size()) return false;
  // An opening inside an element that held no <rt> opens an element that
  // ends at the same close and holds no <rt> either.
  if (close == cv.elementWithoutReadingClose && from >= cv.elementWithoutReadingFrom) return false;
  if (!gatherElement(cv, from, close)) {
    cv.elementWithoutReadingFrom = from;
    cv.elementWithoutReadingClose = close;
    return false;
  }

  noteJoinBefore(cv, lt);
  openRuby(cv, Notation::html);
  for (const char b : cv.elementBase) cv.store.captureByte(static_cast<std::uint8_t>(b));
  if (!s.replaceByReading || s.htmlRuby) cv.write(cv.elementBase);
  cv.store.endBase();
  if (s.htmlRuby) cv.write(markupSetOf(Notation::html).middle);

  // The reading goes through the same filters and conversions as the
  // reading of any ruby, read from a text of its own.
  Converter reading(s, cv.store, TextView(cv.elementReading), cv.out);
  const ReadingEnd end = readReading(reading, ReadingForm::gathered);
  cv.p = close + kCloseLast;
  closeRuby(cv, Notation::html, {end.dropped, false});
  return true;
}

}  // namespace kanaro::convert
