#include "text/utf8_text.h"

#include <algorithm>
#include <bit>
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
constexpr std::uint32_t kSingleForms = 8 * kAreaTrails;  // 0xF0-0xF7
constexpr std::uint32_t kTwoCodeStarts = 63;             // trail bytes 0x40-0x7E
constexpr std::uint32_t kTwoCodeForms = kTwoCodeStarts * kAreaTrails;
constexpr std::uint32_t kThreeCodeForms = (kAreaTrails - kTwoCodeStarts) * kAreaTrails * kAreaTrails;
// Every code point, and every piece of up to three bytes that is not UTF-8
// (fewer than 0x10000 of them: a byte, or a lead byte with one or two
// trail bytes), has a form.
static_assert(kSingleForms + kTwoCodeForms + kThreeCodeForms > 0x110000 + 0x10000);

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

// Copies the ASCII byte at s[i] to block[used], or eight at once when the
// eight bytes from i are all ASCII: ASCII is the same in both encodings.
inline void copyAscii(const std::uint8_t* s, std::size_t size, std::size_t& i, char* block, std::size_t& used) {
  std::uint64_t word;
  if (i + 8 <= size && (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080u) == 0)) {
    std::memcpy(block + used, &word, 8);
    used += 8;
    i += 8;
  } else {
    block[used++] = static_cast<char>(s[i]);
    ++i;
  }
}

}  // namespace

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

Utf8Text::Utf8Text() : codes_(0x10000, 0), forms_(0x10000, Form{}) {
  for (std::uint16_t b = 0xA1; b <= 0xDF; ++b) codes_[unicodeOf(b)] = b;
  const auto* secondary = std::begin(cp932_data::kSecondaryCodes);
  const auto* secondaryEnd = std::end(cp932_data::kSecondaryCodes);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const auto code = static_cast<std::uint16_t>((lead << 8) | trail);
      const char32_t c = tableUnicode(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
      if (c == 0) continue;
      std::string bytes;
      appendUtf8(c, bytes);  // a BMP character: at most three bytes
      Form& form = forms_[code];
      bytes.copy(form.bytes, bytes.size());
      form.length = static_cast<std::uint8_t>(bytes.size());
      if (std::binary_search(secondary, secondaryEnd, code)) continue;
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
  // There are more three-code forms than pieces can be (see above).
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

std::size_t Utf8Text::carryPiece(const std::uint8_t* s, std::size_t size, std::string& out) {
  const Decoded d = decodeUtf8(s, size);
  if (d.c == static_cast<char32_t>(-1)) {
    std::uint32_t key = static_cast<std::uint32_t>(d.length) * kBytesKey;
    for (std::size_t k = 0; k < d.length; ++k) key |= std::uint32_t{s[k]} << (8 * (d.length - 1 - k));
    carry(key, out);
  } else if (const std::uint16_t code = d.c < 0x10000 ? codes_[d.c] : 0; code != 0) {
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
  } else {
    carry(d.c, out);
  }
  return d.length;
}

void Utf8Text::toCp932(std::string_view utf8, std::string& out) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t size = utf8.size();
  // Characters go to a block that is appended to `out` when it is nearly
  // full; one step never adds more than eight bytes there.
  char block[1 << 14];
  std::size_t used = 0;
  auto drain = [&] {
    out.append(block, used);
    used = 0;
  };
  // A local copy: the stores into the block could alias the member.
  const std::uint16_t* const codes = codes_.data();
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = s[i];
    if (used + 8 > sizeof block) drain();
    if (b < 0x80) {
      copyAscii(s, size, i, block, used);
      continue;
    }
    // Two three-byte characters (kana, kanji) at once, when both are well
    // formed and have two-byte codes: the common case, with one test. The
    // word's first byte is its lowest on little-endian machines.
    if (std::endian::native == std::endian::little && i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x0000C0C0F0C0C0F0u) == 0x00008080E08080E0u && used + 4 <= sizeof block) {
        const auto first = static_cast<char32_t>((word & 0x0F) << 12 | (word >> 8 & 0x3F) << 6 | (word >> 16 & 0x3F));
        const auto second =
            static_cast<char32_t>((word >> 24 & 0x0F) << 12 | (word >> 32 & 0x3F) << 6 | (word >> 40 & 0x3F));
        const std::uint16_t code1 = first >= 0x800 ? codes[first] : 0;
        const std::uint16_t code2 = second >= 0x800 ? codes[second] : 0;
        if (code1 > 0xFF && code2 > 0xFF) {
          block[used] = static_cast<char>(code1 >> 8);
          block[used + 1] = static_cast<char>(code1 & 0xFF);
          block[used + 2] = static_cast<char>(code2 >> 8);
          block[used + 3] = static_cast<char>(code2 & 0xFF);
          used += 4;
          i += 6;
          continue;
        }
      }
    }
    // Three-byte characters (kana, kanji) and two-byte ones, when they are
    // well formed and have a code.
    if ((b & 0xF0) == 0xE0 && i + 2 < size && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
      const char32_t c = (char32_t{b} & 0x0F) << 12 | (char32_t{s[i + 1]} & 0x3F) << 6 | (s[i + 2] & 0x3F);
      const std::uint16_t code = c >= 0x800 ? codes[c] : 0;  // surrogates have no code
      if (code > 0xFF) {
        block[used++] = static_cast<char>(code >> 8);
        block[used++] = static_cast<char>(code & 0xFF);
        i += 3;
        continue;
      }
      if (code != 0) {
        block[used++] = static_cast<char>(code);
        i += 3;
        continue;
      }
    } else if ((b & 0xE0) == 0xC0 && b >= 0xC2 && i + 1 < size && (s[i + 1] & 0xC0) == 0x80) {
      const std::uint16_t code = codes[(char32_t{b} & 0x1F) << 6 | (s[i + 1] & 0x3F)];
      if (code > 0xFF) {
        block[used++] = static_cast<char>(code >> 8);
        block[used++] = static_cast<char>(code & 0xFF);
        i += 2;
        continue;
      }
    }
    drain();
    i += carryPiece(s + i, size - i, out);
  }
  drain();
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

// One character (or stray byte) at the start of `s`, which is not a plain
// character with a code; the bytes used, or 0 when its codes have not all
// come and this is not the end.
std::size_t Utf8Text::decodeRest(const std::uint8_t* s, std::size_t size, std::string& out, bool final) const {
  const std::uint8_t b = s[0];
  if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
    appendUtf8(unicodeOf(b), out);
    return 1;
  }
  if (!isLead(b)) {
    appendUtf8(kReplacement, out);
    return 1;
  }
  if (size < 2) {
    if (!final) return 0;
    appendUtf8(kReplacement, out);
    return 1;
  }
  const std::uint8_t t = s[1];
  const int trailIndex = areaTrailIndex(t);
  if (b < kFirstSingleLead || b > kStartLead || trailIndex < 0) {
    const char32_t c = tableUnicode(b, t);
    appendUtf8(c != 0 ? c : kReplacement, out);
    return 2;
  }
  // The user-defined area.
  const auto lone = static_cast<std::uint32_t>((b - kFirstSingleLead) * kAreaTrails + trailIndex);
  std::uint32_t id = lone;
  std::size_t length = 2;
  bool whole = b < kContinuationLead;
  if (b == kStartLead) {
    const int continuations = continuationsAfter(t);
    length = 2 + 2 * static_cast<std::size_t>(continuations);
    if (length > size && !final) return 0;
    whole = length <= size;
    std::uint32_t number = static_cast<std::uint32_t>(trailIndex);
    for (int k = 0; whole && k < continuations; ++k) {
      const std::size_t at = 2 + 2 * static_cast<std::size_t>(k);
      const int index = areaTrailIndex(s[at + 1]);
      whole = s[at] == kContinuationLead && index >= 0;
      number = number * kAreaTrails + static_cast<std::uint32_t>(index);
    }
    id = continuations == 1 ? kSingleForms + number
                            : kSingleForms + kTwoCodeForms + (number - kTwoCodeStarts * kAreaTrails * kAreaTrails);
  }
  if (whole && id < pieces_.size()) {
    appendPiece(pieces_[id], out);
    return length;
  }
  appendUtf8(0xE000 + lone, out);
  return 2;
}

std::size_t Utf8Text::toUtf8(std::string_view cp932, std::string& out, bool final) const {
  const auto* s = reinterpret_cast<const std::uint8_t*>(cp932.data());
  const std::size_t size = cp932.size();
  // As toCp932: a block appended when nearly full; one step adds at most
  // eight bytes (a character's form is written as one word of four).
  char block[1 << 14];
  std::size_t used = 0;
  auto drain = [&] {
    out.append(block, used);
    used = 0;
  };
  const Form* const forms = forms_.data();
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t b = s[i];
    if (used + 8 > sizeof block) drain();
    if (b < 0x80) {
      copyAscii(s, size, i, block, used);
      continue;
    }
    if (i + 1 < size) {
      const Form& form = forms[std::size_t{b} << 8 | s[i + 1]];
      // All four bytes at once; the length byte is overwritten next. Kana
      // and kanji take three, which the branch tells ahead of the load.
      if (form.length == 3) {
        std::memcpy(block + used, &form, sizeof form);
        used += 3;
        i += 2;
        continue;
      }
      if (form.length != 0) {
        std::memcpy(block + used, &form, sizeof form);
        used += form.length;
        i += 2;
        continue;
      }
    }
    drain();
    const std::size_t taken = decodeRest(s + i, size - i, out, final);
    if (taken == 0) break;
    i += taken;
  }
  drain();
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
  return converted_.empty() || next_.write(reinterpret_cast<const std::uint8_t*>(converted_.data()), converted_.size());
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
