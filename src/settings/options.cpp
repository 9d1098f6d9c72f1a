#include "settings/options.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace kanaro {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The decimal number at the start of `value`: leading blanks, an optional
// sign, digits. 0 when there is none; clamped to the 32-bit range.
std::int32_t decimalValue(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && isBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  std::int64_t n = 0;
  constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < value.size() && isDigit(value[i]); ++i) {
    n = n * 10 + (value[i] - '0');
    if (n > kCap) n = kCap;
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<std::int32_t>::max()) n = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(n);
}

// The hexadecimal number at the start of `value`: leading blanks, a 0x or 0X
// that counts only when a digit follows it, digits. Nothing when there is no
// digit. Values beyond 0xFFFFFFFF become 0xFFFFFFFF; the result is the
// 32-bit pattern, so 0x80000000 and above are negative.
std::optional<std::int32_t> hexValue(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && isBlank(value[i])) ++i;
  if (i + 2 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X') &&
      hexDigit(value[i + 2]) >= 0) {
    i += 2;
  }
  if (i >= value.size() || hexDigit(value[i]) < 0) return std::nullopt;
  std::uint64_t n = 0;
  for (; i < value.size() && hexDigit(value[i]) >= 0; ++i) {
    n = n * 16 + static_cast<std::uint64_t>(hexDigit(value[i]));
    if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(n));
}

void flip(std::int32_t& field) { field = (field + 1) % 2; }

// I and L: the switch flips; a value that does not begin with a space
// becomes the path.
void flipWithPath(std::int32_t& field, std::string& path, std::string_view value) {
  flip(field);
  if (!value.empty() && value.front() != ' ') path = value;
}

}  // namespace

void applyOption(char option, std::string_view value, ConverterSettings& s) {
  // V and v differ; every other letter acts alike in both cases.
  if (option == 'V' || option == 'v') {
    s.katakanaReadingFormat = value;
    s.katakanaFormatLearns = option == 'V' ? 1 : 0;
    return;
  }
  if (option >= 'a' && option <= 'z') option = static_cast<char>(option - 'a' + 'A');

  switch (option) {
    case 'R': flip(s.replaceByReading); break;
    case 'T': flip(s.dropTags); break;
    case '2': flip(s.expandKunoji); break;
    case '3': flip(s.kunojiBackToTag); break;
    case '1': flip(s.expandKanaRepeat); break;
    case 'C': flip(s.dropNotes); break;
    case 'D': flip(s.annotationGate); break;
    case 'M': flip(s.expandKanjiRepeat); break;
    case 'L': flipWithPath(s.writeList, s.listPath, value); break;
    case 'I': flipWithPath(s.readDictionary, s.dictionaryPath, value); break;
    case 'O': flip(s.unvoiceRepeats); break;
    case 'A': flip(s.singleCharBounds); break;
    case 'N': flip(s.noLearning); break;
    case 'K': flip(s.smallKanaRule); break;
    case 'G': flip(s.resetAtSeparator); break;
    case 'U': flip(s.modernizeCharacters); break;
    case 'Y': flip(s.modernizeKana); break;
    case '?': s.handOff = (s.handOff + 1) % 2; break;
    case '!': s.handOff = 2; break;
    case '[': flip(s.skipBracketReadings); break;
    case '#': flip(s.dropMamaReadings); break;
    case 'W':
      // W switches HTML ruby and then sets, whatever its new value, the
      // fields that keep a page an HTML page with ruby.
      flip(s.htmlRuby);
      s.replaceByReading = 1;
      s.dropTags = 0;
      s.expandKunoji = 0;
      s.expandKanaRepeat = 0;
      s.dropNotes = 0;
      s.annotationGate = 1;
      s.katakanaToHiragana = 0;
      break;
    case 'F': flip(s.fixLoneCr); break;
    case 'J': flip(s.katakanaToHiragana); break;
    case 'Z':
      flip(s.limitAsciiRuns);
      if (!value.empty()) s.asciiRunLimit = decimalValue(value);
      break;
    case '_': flip(s.dropMarkReadings); break;
    case '-': flip(s.katakanizeBeforeChoon); break;
    case '(': flip(s.dropAozoraRuby); break;
    case ')': flip(s.readAozoraRuby); break;
    case '{': flip(s.dropParensInReading); break;
    case '}': flip(s.noLearningInQuotes); break;
    case '$': flip(s.skipAreReading); break;
    case '@': flip(s.singleKanjiRule); break;
    case 'S': s.readingPrefix = value; break;
    case 'E': s.readingSuffix = value; break;
    case 'P': s.separator = value; break;
    case 'H': s.minMatchChars = decimalValue(value); break;
    case 'X':
      if (auto n = hexValue(value)) s.leadByteLimit = *n;
      break;
    case 'B':
      if (auto n = hexValue(value)) s.kanjiLead = *n;
      break;
    case 'Q':
      if (!value.empty() && s.markList.size() < kMarkListCapacity) s.markList.emplace_back(value);
      break;
    case '8': flip(s.utf8Text); break;
    case '~': flip(s.clipboardHtml); break;
    default:
      // Not an option: the argument is ignored.
      break;
  }
}

}  // namespace kanaro
