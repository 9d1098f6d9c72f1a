#include "convert/plain_char.h"

namespace kanaro::convert {

bool writePlainChar(Converter& cv) {
  cv.writer.putChar(cv.text, cv.p, false);
  ++cv.p;
  return true;
}

}  // namespace kanaro::convert
