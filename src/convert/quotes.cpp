/*
 * Tracks 「 」 with one flag, not a depth, so the first 」 ends nested quotes too.
 */
#include "convert/quotes.h"

namespace kanaro::convert {

bool trackQuotes(Converter& cv) {
  if (cv.text.isPair(cv.p, text::kOpenQuote)) {
    cv.inQuote = true;
  } else if (cv.text.isPair(cv.p, text::kCloseQuote)) {
    cv.inQuote = false;
  }
  return false;
}

}  // namespace kanaro::convert
