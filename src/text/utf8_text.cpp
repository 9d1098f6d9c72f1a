#include "text/utf8_text.h"

#include <algorithm>
#include <cstring>

#include "text/cp932_unicode_data.h"

namespace kanaro::text {
namespace {

using cp932_data::kTrailCount;

// The user-defined area: ten lead bytes of 188 trail bytes each.
constexpr int kAreaTrails = 188;
constexpr std::uint8_t kFirstSingleLead = 0xF0;
constexpr std::uint8_t kContinuationLead = 0xF8;
constexpr std::uint8_t kStartLead = 0xF9;
constexpr std::uint32_t kSingleForms = 8 * kAreaTrails;              // 0xF0-0xF7
constexpr std::uint32_t kTwoCodeStarts = 63;                         // trail bytes 0x40-0x7E
constexpr std::uint32_t kTwoCodeForms = kTwoCodeStarts * kAreaTrails;
constexpr std::uint32_t kThreeCodeForms = (kAreaTrails - kTwoCodeStarts) * kAreaTrails * kAreaTrails;

// A piece that is not UTF-8 is keyed by its length (1-3) and bytes, above
// every code point.
constexpr std::uint32_t kBytesKey = 0x1000000;

constexpr char32_t kReplacement = 0xFFFD;

// 0x40-0x7E and 0x80-0xFC as 0-187; -1 for any other byte.
int areaTrailIndex(std::uint8_t t) {
  if (t >= 0x40 && t <= 0x7E) return t - 0x40;
  if (t >= 0x80 && t <= 0xFC) return t - 0x41;
  return -1;
}
std::uint8_t areaTrailByte(std::uint32_t index) {
  return static_cast<std::uint8_t>(index < 63 ? 0x40 + index : 0x80 + (index - 63));
}

// 0x81-0x9F and 0xE0-0xFF begin two-byte codes, as the rules read them.
bool isLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }

char32_t tableUnicode(std::uint8_t lead, std::uint8_t trail) {
  int row;
  if (lead >= 0x81 && lead <= 0x9F) {
    row = lead - 0x81;
  } else if (lead >= 0xE0 && lead <= 0xFC) {
    row = lead - 0xE0 + 31;
  } else {
    return 0;
  }
  if (trail < 0x40 || trail - 0x40 >= kTrailCount) return 0;
  return cp932_data::kUnicode[row][trail - 0x40];
}

void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The UTF-8 character at the start of `s` (which is not empty and does not
// begin with an ASCII byte): its code point and length, or, when it is
// not UTF-8, the code point -1 and the length of the piece that is not: the
// longest start of a character there (at least one byte), as Unicode's
// rule of maximal pieces has it.
struct Decoded {
  char32_t c;
  std::size_t length;
};
Decoded decodeUtf8(const std::uint8_t* s, std::size_t size) {
  const std::uint8_t lead = s[0];
  std::size_t trails;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trails = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trails = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trails = 3;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {static_cast<char32_t>(-1), 1};
  }
  std::size_t length = 1;
  for (; length <= trails; ++length) {
    if (length >= size || s[length] < low || s[length] > high) return {static_cast<char32_t>(-1), length};
    c = (c << 6) | (s[length] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {c, length};
}

// How many codes follow the start code with trail byte `trail`.
int continuationsAfter(std::uint8_t trail) { return areaTrailIndex(trail) < 63 ? 1 : 2; }

}  // namespace

bool isUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decodeUtf8(s + i, bytes.size() - i);
    if (d.c == static_cast<char32_t>(-1)) return false;
    i += d.length;
  }
  return true;
}

char32_t unicodeOf(std::uint16_t code) {
  if (code < 0x80) return code;
  if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);
  return tableUnicode(static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code));
}

Utf8Text::Utf8Text() : codes_(0x10000, 0) {
  for (std::uint16_t b = 0xA1; b <= 0xDF; ++b) codes_[unicodeOf(b)] = b;
  const auto* secondary = std::begin(cp932_data::kSecondaryCodes);
  const auto* secondaryEnd = std::end(cp932_data::kSecondaryCodes);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const auto code = static_cast<std::uint16_t>((lead << 8) | trail);
      const char32_t c = tableUnicode(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
      if (c == 0 || std::binary_search(secondary, secondaryEnd, code)) continue;
      codes_[c] = code;
    }
  }
}

void Utf8Text::carry(std::uint32_t key, std::string& out) {
  auto [slot, added] = ids_.try_emplace(key, static_cast<std::uint32_t>(pieces_.size()));
  if (added) pieces_.push_back(key);
  std::uint32_t id = slot->second;
  if (id < kSingleForms) {
    out += static_cast<char>(kFirstSingleLead + id / kAreaTrails);
    out += static_cast<char>(areaTrailByte(id % kAreaTrails));
    return;
  }
  id -= kSingleForms;
  if (id < kTwoCodeForms) {
    out += static_cast<char>(kStartLead);
    out += static_cast<char>(areaTrailByte(id / kAreaTrails));
    out += static_cast<char>(kContinuationLead);
    out += static_cast<char>(areaTrailByte(id % kAreaTrails));
    return;
  }
  // Fewer distinct pieces exist than three-code forms: every code point and
  // every piece of up to three bytes that is not UTF-8 fit.
  id -= kTwoCodeForms;
  out += static_cast<char>(kStartLead);
  out += static_cast<char>(areaTrailByte(kTwoCodeStarts + id / (kAreaTrails * kAreaTrails)));
  out += static_cast<char>(kContinuationLead);
  out += static_cast<char>(areaTrailByte(id / kAreaTrails % kAreaTrails));
  out += static_cast<char>(kContinuationLead);
  out += static_cast<char>(areaTrailByte(id % kAreaTrails));
}

void Utf8Text::appendPiece(std::uint32_t key, std::string& out) const {
  if (key < kBytesKey) {
    appendUtf8(key, out);
    return;
  }
  const std::uint32_t length = key / kBytesKey;
  for (std::uint32_t i = 0; i < length; ++i) out += static_cast<char>(key >> (8 * (length - 1 - i)));
}

void Utf8Text::toCp932(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = 0;
  while (i < size) {
    if (s[i] < 0x80) {
      const std::size_t start = i;
      while (i < size && s[i] < 0x80) ++i;
      out.append(utf8.data() + start, i - start);
      continue;
    }
    const Decoded d = decodeUtf8(s + i, size - i);
    if (d.c == static_cast<char32_t>(-1)) {
      std::uint32_t key = static_cast<std::uint32_t>(d.length) * kBytesKey;
      for (std::size_t k = 0; k < d.length; ++k) key |= std::uint32_t{s[i + k]} << (8 * (d.length - 1 - k));
      carry(key, out);
    } else if (const std::uint16_t code = d.c < 0x10000 ? codes_[d.c] : 0; code != 0) {
      if (code > 0xFF) out += static_cast<char>(code >> 8);
      out += static_cast<char>(code & 0xFF);
    } else {
      carry(d.c, out);
    }
    i += d.length;
  }
}

std::string Utf8Text::toCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  toCp932(utf8, out);
  return out;
}

Utf8Text::Input Utf8Text::input(std::string_view utf8) {
  utf8 = utf8.substr(0, std::min(utf8.find('\0'), utf8.size()));
  Input result;
  if (utf8.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    result.byteOrderMark = true;
    utf8.remove_prefix(kByteOrderMark.size());
  }
  result.cp932 = toCp932(utf8);
  return result;
}

std::size_t Utf8Text::toUtf8(std::string_view cp932, std::string& out, bool final) const {
  const auto* s = reinterpret_cast<const std::uint8_t*>(cp932.data());
  const std::size_t size = cp932.size();
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      const std::size_t start = i;
      while (i < size && s[i] < 0x80) ++i;
      out.append(cp932.data() + start, i - start);
      continue;
    }
    if (b >= 0xA1 && b <= 0xDF) {
      appendUtf8(unicodeOf(b), out);
      ++i;
      continue;
    }
    if (!isLead(b)) {
      appendUtf8(kReplacement, out);
      ++i;
      continue;
    }
    if (i + 1 >= size) {
      if (!final) break;
      appendUtf8(kReplacement, out);
      ++i;
      continue;
    }
    const std::uint8_t t = s[i + 1];
    const int trailIndex = areaTrailIndex(t);
    if (b < kFirstSingleLead || b > kStartLead || trailIndex < 0) {
      const char32_t c = tableUnicode(b, t);
      appendUtf8(c != 0 ? c : kReplacement, out);
      i += 2;
      continue;
    }
    // The user-defined area.
    const auto lone = static_cast<std::uint32_t>((b - kFirstSingleLead) * kAreaTrails + trailIndex);
    std::uint32_t id = lone;
    std::size_t length = 2;
    bool whole = b < kContinuationLead;
    if (b == kStartLead) {
      const int continuations = continuationsAfter(t);
      length = 2 + 2 * static_cast<std::size_t>(continuations);
      if (i + length > size && !final) break;
      whole = i + length <= size;
      std::uint32_t number = static_cast<std::uint32_t>(trailIndex);
      for (int k = 0; whole && k < continuations; ++k) {
        const std::size_t at = i + 2 + 2 * static_cast<std::size_t>(k);
        const int index = areaTrailIndex(s[at + 1]);
        whole = s[at] == kContinuationLead && index >= 0;
        number = number * kAreaTrails + static_cast<std::uint32_t>(index);
      }
      id = continuations == 1 ? kSingleForms + number
                              : kSingleForms + kTwoCodeForms +
                                    (number - kTwoCodeStarts * kAreaTrails * kAreaTrails);
    }
    if (whole && id < pieces_.size()) {
      appendPiece(pieces_[id], out);
      i += length;
    } else {
      appendUtf8(0xE000 + lone, out);
      i += 2;
    }
  }
  return i;
}

std::string Utf8Text::toUtf8(std::string_view cp932) const {
  std::string out;
  toUtf8(cp932, out, true);
  return out;
}

bool Utf8Sink::pass(std::string_view cp932, bool final) {
  converted_.clear();
  const std::size_t used = text_.toUtf8(cp932, converted_, final);
  pending_.assign(cp932.substr(used));
  return converted_.empty() ||
         next_.write(reinterpret_cast<const std::uint8_t*>(converted_.data()), converted_.size());
}

bool Utf8Sink::write(const std::uint8_t* data, std::size_t length) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), length);
  if (pending_.empty()) return pass(bytes, false);
  std::string joined = pending_ + std::string(bytes);
  return pass(joined, false);
}

bool Utf8Sink::finish() {
  if (pending_.empty()) return true;
  const std::string rest = pending_;
  return pass(rest, true);
}

}  // namespace kanaro::text
