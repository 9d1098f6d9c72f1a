// Whether the scan is inside 「 」, for the rule that rubies in quotes are
// not learned.
#pragma once

#include "convert/chars_taken.h"
#include "convert/converter.h"

namespace kanaro::convert {

// 「 at p sets inQuote, 」 clears it. Never consumes: the character is then
// handled by the rest of the chain.
bool trackQuotes(Converter& cv);

// The characters trackQuotes looks at.
inline constexpr text::Char kQuotes[] = {text::kOpenQuote, text::kCloseQuote};  // 「 」
inline constexpr CharsTaken kTrackQuotesChars = CharsTaken::only(kQuotes);

}  // namespace kanaro::convert
