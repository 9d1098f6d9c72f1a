// The seven character tables and the lookup over them. Their bytes are
// generated from data/tables/ into table_data.h.

#include "text/tables.h"

#include <array>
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

// One bit for each character a table holds, so that lookup turns away a
// character that no entry holds without searching the table.
struct Presence {
  const std::uint8_t* entries;
  std::array<std::uint64_t, 1024> bits;
};

template <std::size_t N>
constexpr Presence presenceOf(const std::uint8_t (&entries)[N]) {
  static_assert(N % 2 == 0, "two bytes per entry");
  Presence presence{entries, {}};
  for (std::size_t i = 0; i + 1 < N; i += 2) {
    const std::size_t code = (std::size_t{entries[i]} << 8) | entries[i + 1];
    presence.bits[code / 64] |= std::uint64_t{1} << (code % 64);
  }
  return presence;
}

constexpr Presence kPresence[] = {
    presenceOf(kUnvoicedKana), presenceOf(kVoicedKana), presenceOf(kSmallKana), presenceOf(kKatakana),
    presenceOf(kHiragana),     presenceOf(kOldForms),   presenceOf(kNewForms),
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
    if (presence.entries != table.data()) continue;
    if ((presence.bits[code / 64] >> (code % 64) & 1) == 0) return std::nullopt;
    break;
  }
  for (std::size_t i = 0; i + 1 < table.size(); i += 2) {
    if (table[i] == b1 && table[i + 1] == b2) return i / 2;
  }
  return std::nullopt;
}

}  // namespace kanaro::text
