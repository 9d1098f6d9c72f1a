// The seven character tables and the lookup over them. Their bytes are
// generated from data/tables/ into table_data.h.

#include "text/tables.h"

#include <array>
#include <bit>
#include <cstddef>

#include "text/table_data.h"

namespace kanaro::text {
namespace {

using namespace table_data;

// A partner is read at the index a lookup in the other table gives, so
// paired tables must hold as many entries as each other.
static_assert(sizeof kUnvoicedKana == sizeof kVoicedKana);
static_assert(sizeof kKatakana == sizeof kHiragana);
static_assert(sizeof kOldForms == sizeof kNewForms);

// The most entries a table holds.
constexpr std::size_t kMaxEntries = 512;
static_assert(sizeof kOldForms / 2 <= kMaxEntries);

// One bit for each character a table holds, so that lookup turns away a
// character that no entry holds without searching the table, and finds
// the entry of one it holds by its rank among them.
struct Presence {
  const std::uint8_t* entries;
  std::size_t size;  // bytes
  std::array<std::uint64_t, 1024> bits;
  // The characters held whose code lies before each word of bits.
  std::array<std::uint16_t, 1024> before;
  // The index of the first entry that holds each character, by its rank
  // in code order among the characters held.
  std::array<std::uint16_t, kMaxEntries> firstEntry;

  constexpr std::size_t rank(std::size_t code) const {
    const std::uint64_t below = bits[code / 64] & ((std::uint64_t{1} << (code % 64)) - 1);
    return before[code / 64] + static_cast<std::size_t>(std::popcount(below));
  }
};

template <std::size_t N>
constexpr Presence presenceOf(const std::uint8_t (&entries)[N]) {
  static_assert(N % 2 == 0, "two bytes per entry");
  Presence presence{entries, N, {}, {}, {}};
  for (std::size_t i = 0; i + 1 < N; i += 2) {
    const std::size_t code = (std::size_t{entries[i]} << 8) | entries[i + 1];
    presence.bits[code / 64] |= std::uint64_t{1} << (code % 64);
  }
  std::size_t held = 0;
  for (std::size_t w = 0; w < presence.bits.size(); ++w) {
    presence.before[w] = static_cast<std::uint16_t>(held);
    held += static_cast<std::size_t>(std::popcount(presence.bits[w]));
  }
  // Later entries of a character held twice leave the first in place.
  for (std::size_t i = N; i >= 2; i -= 2) {
    const std::size_t code = (std::size_t{entries[i - 2]} << 8) | entries[i - 1];
    presence.firstEntry[presence.rank(code)] = static_cast<std::uint16_t>((i - 2) / 2);
  }
  return presence;
}

// lookup finds a table's own by its bytes, trying these in order: the
// tables that whole texts are looked up in come first.
constexpr Presence kPresence[] = {
    presenceOf(kOldForms),     presenceOf(kKatakana),   presenceOf(kHiragana), presenceOf(kSmallKana),
    presenceOf(kUnvoicedKana), presenceOf(kVoicedKana), presenceOf(kNewForms),
};

}  // namespace

constinit const CharTable unvoicedKana{kUnvoicedKana};
constinit const CharTable voicedKana{kVoicedKana};
constinit const CharTable smallKana{kSmallKana};
constinit const CharTable katakanaTable{kKatakana};
constinit const CharTable hiraganaTable{kHiragana};
constinit const CharTable oldForms{kOldForms};
constinit const CharTable newForms{kNewForms};

std::optional<std::size_t> lookup(CharTable table, std::uint8_t b1, std::uint8_t b2) {
  const std::size_t code = (std::size_t{b1} << 8) | b2;
  for (const Presence& presence : kPresence) {
    if (presence.entries != table.data() || presence.size != table.size()) continue;
    if ((presence.bits[code / 64] >> (code % 64) & 1) == 0) return std::nullopt;
    return presence.firstEntry[presence.rank(code)];
  }
  // A table of the caller's own: searched.
  for (std::size_t i = 0; i + 1 < table.size(); i += 2) {
    if (table[i] == b1 && table[i + 1] == b2) return i / 2;
  }
  return std::nullopt;
}

}  // namespace kanaro::text
