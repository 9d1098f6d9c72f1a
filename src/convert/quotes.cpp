#include "convert/quotes.h"

namespace kanaro::convert {

bool trackQuotes(Converter& cv) {
  if (cv.text.isPair(cv.p, 0x81, 0x75)) {
    cv.inQuote = true;
  } else if (cv.text.isPair(cv.p, 0x81, 0x76)) {
    cv.inQuote = false;
  }
  return false;
}

}  // namespace kanaro::convert
