// What the HTML ruby readers tell apart in markup: white space, tag names in
// any case, and the tags that make up ruby markup.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/sjis.h"
#include "text/text_view.h"

namespace kanaro::convert {

using text::Pos;
using text::TextView;

// Space, tab, LF, FF and CR: what separates a tag's name from its attributes.
bool isHtmlSpace(std::uint8_t b);

// True when the text at `at` spells `lower` with its ASCII letters in any case.
// Example: "</RUBY>" and "</Ruby>" match "</ruby>".
bool matchesIgnoringCase(const TextView& text, Pos at, std::string_view lower);

// True when "</ruby>" in any case begins at `lt`. Read as two overlapping
// four-byte words: setting bit 5 of each letter makes an ASCII capital small
// and leaves the small one, and the other bytes are compared as they stand.
inline bool isRubyCloseAt(const TextView& text, Pos lt) {
  if (lt < 0 || lt + 7 > text.size()) return false;
  constexpr auto word = [](const char(&bytes)[5]) {
    return std::bit_cast<std::uint32_t>(std::array<char, 4>{bytes[0], bytes[1], bytes[2], bytes[3]});
  };
  constexpr std::uint32_t kHead = word("</ru"), kTail = word("uby>");
  constexpr std::uint32_t kHeadLetters = word("\0\0  "), kTailLetters = word("   \0");
  std::uint32_t head;
  std::uint32_t tail;
  std::memcpy(&head, text.data() + lt, sizeof head);
  std::memcpy(&tail, text.data() + lt + 3, sizeof tail);
  return ((head | kHeadLetters) == kHead) & ((tail | kTailLetters) == kTail);
}

// The tag names the readers act on; every other name is `other`.
enum class TagName { ruby, rb, rt, rp, rtc, img, other };

struct TagHead {
  TagName name;
  bool end;   // "</…"
  Pos after;  // the byte after the name, as far as it was read
};

// The name of the tag whose '<' is at `lt`, in any case, and whether it is an
// end tag. A name counts only when '>', '/' or white space follows it, so
// "<rtx>" and a "<rt" cut off by the end of the text are `other`.
// Example: "<RT class=a>" is a start tag named rt.
TagHead tagHeadAt(const TextView& text, Pos lt);

// True when a walk by characters that began on a character boundary at
// `from` takes the byte at `at` as a trail byte: an odd run of lead-byte
// values stands right before it. (After any other byte the walk is on a
// boundary, whatever that byte was.)
// Example: in 漢< (0x8A 0xBF '<') the '<' is not a trail byte; in 0x81 '<' it is.
bool isTrailByteAt(const TextView& text, Pos from, Pos at);

// isTrailByteAt(text, from, at), answered where it is called in the common
// case of a byte before `at` that is no lead byte.
inline bool quickIsTrailByteAt(const TextView& text, Pos from, Pos at) {
  return at > from && text::isLeadByte(text.at(at - 1)) && isTrailByteAt(text, from, at);
}

// True when a tag of ruby markup (ruby, rb, rt, rp or rtc, start or end)
// begins at `lt`.
bool isRubyTagAt(const TextView& text, Pos lt);

}  // namespace kanaro::convert
