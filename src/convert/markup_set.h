// The ruby notations and the texts that make up their markup.
#pragma once

#include <array>
#include <string_view>

#include "text/chars.h"

namespace kanaro::convert {

// Indexes into markupSets.
enum class Notation { paren = 0, html = 1, aozora = 2 };

// Where a reading ends. The notations' readings end at their closers, ） and
// "</rt"; the reading of any other HTML ruby element is gathered from its
// <rt> elements beforehand, its tags left out, and is the whole of a text of
// its own. A reading of the plain-text notation, whose closer its reader
// has found, is read in place from the text cut at that closer: it ends
// with that text, and is read as the paren notation's is.
enum class ReadingForm { paren, html, gathered, aozora };

inline constexpr Notation notationOf(ReadingForm form) {
  switch (form) {
    case ReadingForm::paren: return Notation::paren;
    case ReadingForm::aozora: return Notation::aozora;
    case ReadingForm::html:
    case ReadingForm::gathered: return Notation::html;
  }
  return Notation::html;
}

// The texts written around the base and the reading of one ruby.
struct MarkupSet {
  std::string_view open;    // before the base
  std::string_view middle;  // between base and reading
  std::string_view close;   // after the reading
};

// <!R>base（reading）
inline constexpr auto kParenMiddle = text::spell(text::kOpenParen);
inline constexpr auto kParenClose = text::spell(text::kCloseParen);
// <ruby><rb>base</rb><rp>（</rp><rt>reading</rt><rp>）</rp></ruby>
inline constexpr auto kHtmlMiddle = text::spell("</rb><rp>", text::kOpenParen, "</rp><rt>");
inline constexpr auto kHtmlClose = text::spell("</rt><rp>", text::kCloseParen, "</rp></ruby>");
// ｜base《reading》: the plain-text notation, whose rubies are written back
// in the form each was read in; automatic annotation writes this one.
inline constexpr auto kAozoraOpen = text::spell(text::kVerticalLine);
inline constexpr auto kAozoraMiddle = text::spell(text::kOpenDoubleAngle);
inline constexpr auto kAozoraClose = text::spell(text::kCloseDoubleAngle);

inline constexpr std::array<MarkupSet, 3> markupSets = {{
    {"<!R>", kParenMiddle, kParenClose},
    {"<ruby><rb>", kHtmlMiddle, kHtmlClose},
    {kAozoraOpen, kAozoraMiddle, kAozoraClose},
}};

inline constexpr const MarkupSet& markupSetOf(Notation notation) {
  return markupSets[static_cast<std::size_t>(notation)];
}

// The HTML reader skips its middle and closing markup by these lengths
// without examining the bytes.
static_assert(markupSets[1].middle.size() == 20);
static_assert(markupSets[1].close.size() == 23);

}  // namespace kanaro::convert
