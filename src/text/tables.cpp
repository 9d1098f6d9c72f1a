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

// The lead bytes that begin an entry of a table.
template <std::size_t N>
constexpr std::size_t leadCount(const std::uint8_t (&entries)[N]) {
  std::array<bool, 256> seen{};
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < N; i += 2) {
    if (!seen[entries[i]]) ++count;
    seen[entries[i]] = true;
  }
  return count;
}

// Where each character's first entry in a table lies, two looks away: a
// block of 256 per lead byte that begins an entry, numbered from 1 in
// blockOf (0 for a lead byte that begins none), and in the block, by the
// trail byte, the index of the character's first entry plus one (0 for a
// character no entry holds).
template <std::size_t kBlocks>
struct Directory {
  std::array<std::uint8_t, 256> blockOf{};
  std::array<std::uint16_t, 256 * kBlocks> first{};
};

template <const auto& kEntries>
constexpr auto directoryOf() {
  constexpr std::size_t kSize = sizeof kEntries;
  static_assert(kSize % 2 == 0, "two bytes per entry");
  static_assert(kSize / 2 < 0xFFFF, "an entry's index plus one fits 16 bits");
  static_assert(leadCount(kEntries) < 256, "a block number fits a byte");
  Directory<leadCount(kEntries)> directory;
  std::size_t blocks = 0;
  for (std::size_t i = 0; i + 1 < kSize; i += 2) {
    std::uint8_t& block = directory.blockOf[kEntries[i]];
    if (block == 0) block = static_cast<std::uint8_t>(++blocks);
    std::uint16_t& first = directory.first[(block - 1) * 256 + kEntries[i + 1]];
    // Later entries of a character held twice leave the first in place.
    if (first == 0) first = static_cast<std::uint16_t>(i / 2 + 1);
  }
  return directory;
}

constexpr auto kUnvoicedKanaDirectory = directoryOf<kUnvoicedKana>();
constexpr auto kVoicedKanaDirectory = directoryOf<kVoicedKana>();
constexpr auto kSmallKanaDirectory = directoryOf<kSmallKana>();
constexpr auto kKatakanaDirectory = directoryOf<kKatakana>();
constexpr auto kHiraganaDirectory = directoryOf<kHiragana>();
constexpr auto kOldFormsDirectory = directoryOf<kOldForms>();
constexpr auto kNewFormsDirectory = directoryOf<kNewForms>();

// A table's entries with its directory, whatever its number of blocks.
struct Indexed {
  const std::uint8_t* entries;
  std::size_t size;  // bytes
  const std::uint8_t* blockOf;
  const std::uint16_t* first;
};

template <std::size_t N, std::size_t kBlocks>
constexpr Indexed indexed(const std::uint8_t (&entries)[N], const Directory<kBlocks>& directory) {
  return {entries, N, directory.blockOf.data(), directory.first.data()};
}

// lookup finds a table's own by its bytes, trying these in order: the
// tables that whole texts are looked up in come first.
constexpr Indexed kIndexed[] = {
    indexed(kOldForms, kOldFormsDirectory),         indexed(kKatakana, kKatakanaDirectory),
    indexed(kHiragana, kHiraganaDirectory),         indexed(kSmallKana, kSmallKanaDirectory),
    indexed(kUnvoicedKana, kUnvoicedKanaDirectory), indexed(kVoicedKana, kVoicedKanaDirectory),
    indexed(kNewForms, kNewFormsDirectory),
};

}  // namespace

constinit const CharTable unvoicedKana{kUnvoicedKana};
constinit const CharTable voicedKana{kVoicedKana};
constinit const CharTable smallKana{kSmallKana};
constinit const CharTable katakanaTable{kKatakana};
constinit const CharTable hiraganaTable{kHiragana};
constinit const CharTable oldForms{kOldForms};
constinit const CharTable newForms{kNewForms};
constinit const TableDirectory oldFormsDirectory{kOldFormsDirectory.blockOf.data(), kOldFormsDirectory.first.data()};

std::optional<std::size_t> lookup(CharTable table, std::uint8_t b1, std::uint8_t b2) {
  for (const Indexed& own : kIndexed) {
    if (own.entries != table.data() || own.size != table.size()) continue;
    return lookupIn({own.blockOf, own.first}, b1, b2);
  }
  // A table of the caller's own: searched.
  for (std::size_t i = 0; i + 1 < table.size(); i += 2) {
    if (table[i] == b1 && table[i + 1] == b2) return i / 2;
  }
  return std::nullopt;
}

}  // namespace kanaro::text
