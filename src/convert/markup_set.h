// The ruby notations and the texts that make up their markup.
#pragma once

#include <array>
#include <string_view>

namespace kanaro::convert {

// Indexes into markupSets.
enum class Notation { paren = 0, html = 1, aozora = 2 };

// The texts written around the base and the reading of one ruby.
struct MarkupSet {
  std::string_view open;    // before the base
  std::string_view middle;  // between base and reading
  std::string_view close;   // after the reading
};

inline constexpr std::array<MarkupSet, 3> markupSets = {{
    {"<!R>", "\x81\x69", "\x81\x6A"},  // <!R>base（reading）
    {"<ruby><rb>", "</rb><rp>\x81\x69</rp><rt>", "</rt><rp>\x81\x6A</rp></ruby>"},
    // ｜base《reading》: the plain-text notation, whose rubies are written
    // back in the form each was read in; automatic annotation writes this one.
    {"\x81\x62", "\x81\x73", "\x81\x74"},
}};

inline constexpr const MarkupSet& markupSetOf(Notation notation) {
  return markupSets[static_cast<std::size_t>(notation)];
}

// The HTML reader skips its middle and closing markup by these lengths
// without examining the bytes.
static_assert(markupSets[1].middle.size() == 20);
static_assert(markupSets[1].close.size() == 23);

}  // namespace kanaro::convert
