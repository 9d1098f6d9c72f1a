// Reads an HTML ruby element in any form but the fixed one that
// readHtmlRuby skips by lengths: tag names in any case, attributes, white
// space, <rb> or none, <rp> holding anything, several base-reading pairs,
// <rtc>. The ruby then follows every rule of an HTML ruby.
#pragma once

#include "convert/converter.h"

namespace kanaro::convert {

// Entered with p on the 'r' after the '<' of "<ruby". The element is a
// ruby when "<ruby" is followed by '>' or white space, its opening tag ends,
// a "</ruby>" in any case follows, and an <rt> stands between them. Its
// base is its text outside <rt>, <rp> and <rtc>, with the other tags kept
// when dropTags is off and only image tags kept when it is on; its reading
// is the text of its <rt> elements (of those inside <rtc> when there are
// no others), without tags. Several pairs are joined into one ruby.
// Such a ruby is written and learned as an HTML ruby of that base and
// reading, p is left on the '>' of its "</ruby>" and the result is true.
// Otherwise nothing is written, p stays, and the result is false: the
// "<ruby" is a tag. Searches that ask for the same close or the same '>'
// are remembered in the Converter, so no text is read more than about once.
// Example: "<ruby>脆<rt>ぜい</rt>弱<rt>じゃく</rt></ruby>性" writes ぜいじゃく
// (then 性 is scanned) and learns 脆弱 → ぜいじゃく.
bool readRubyElement(Converter& cv);

}  // namespace kanaro::convert
