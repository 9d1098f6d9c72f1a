// The seven constant character tables, as code page 932 bytes, two bytes
// per entry with the lead byte first. Paired tables are aligned: entry i of
// one corresponds to entry i of its partner. The entries are those of the
// files in data/tables/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kanaro::text {

using CharTable = std::span<const std::uint8_t>;

extern const CharTable unvoicedKana;   // 40 entries
extern const CharTable voicedKana;     // 40, aligned with unvoicedKana
extern const CharTable smallKana;      // 19
extern const CharTable katakanaTable;  // 83
extern const CharTable hiraganaTable;  // 83, aligned with katakanaTable
extern const CharTable oldForms;       // 378
extern const CharTable newForms;       // 378, aligned with oldForms

// The index, counted from 0, of the first entry equal to b1 b2, searched from
// the first entry; its partner is the entry at the same index of the paired
// table. A trail byte of zero (the text ends after the lead byte) matches no
// entry. Example: lookup(hiraganaTable, い) is 3, never the later 79.
std::optional<std::size_t> lookup(CharTable table, std::uint8_t b1, std::uint8_t b2);

// Where lookup finds the entries of a table: per lead byte the number of
// its block, counted from 1 (0 for a lead byte that begins no entry), and
// in the block, by the trail byte, the index of the first entry plus one
// (0 for a character no entry holds).
struct TableDirectory {
  const std::uint8_t* blockOf;
  const std::uint16_t* first;
};
// The directory of oldForms.
extern const TableDirectory oldFormsDirectory;
// lookup(table, b1, b2) for the table whose directory is `directory`, where
// it is called.
inline std::optional<std::size_t> lookupIn(const TableDirectory& directory, std::uint8_t b1, std::uint8_t b2) {
  const std::uint8_t block = directory.blockOf[b1];
  if (block == 0) return std::nullopt;
  const std::uint16_t first = directory.first[(std::size_t{block} - 1) * 256 + b2];
  if (first == 0) return std::nullopt;
  return first - 1;
}

}  // namespace kanaro::text
