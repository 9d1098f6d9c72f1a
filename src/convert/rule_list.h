// Ordered rule lists: constant arrays of rules tried first to last.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

// Marks a function that a rule list names: inlined where the list is tried,
// since some lists run for every character of the text.
#define KANARO_RULE [[gnu::always_inline]] inline

namespace kanaro::convert {

// The index of the first rule of the constant list `kRules` for which
// `applies(rule)` is true, or the list's size when none is. The rules are
// tried as one expression, so that the functions a rule names are called
// directly (and, for KANARO_RULE functions, inlined) rather than through
// the list's pointers.
// Example: firstRuleThat<kRules>([&](const Rule& r) { return r.write(cv); }).
template <const auto& kRules, typename Applies>
std::size_t firstRuleThat(Applies&& applies) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::size_t found = std::size(kRules);
    (void)((applies(kRules[I]) ? (found = I, true) : false) || ...);
    return found;
  }
  (std::make_index_sequence<std::size(kRules)>());
}

}  // namespace kanaro::convert
