#include "support/random_case.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "support/sjis.h"

namespace kanaro::testing {
namespace {

// splitmix64: the same numbers on every platform and standard library. (Two
// draws are never made in one expression, whose order of evaluation the
// compiler chooses.)
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  int between(int low, int high) { return low + below(high - low + 1); }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
  }

 private:
  std::uint64_t state_;
};

// Code page 932 forms of UTF-8 strings, converted once.
std::vector<std::string> cp932(std::initializer_list<const char*> utf8Items) {
  std::vector<std::string> items;
  for (const char* item : utf8Items) items.push_back(sj(item));
  return items;
}

// Few characters, so that words recur, share their beginnings and run into
// each other.
const std::vector<std::string>& kanji() {
  static const auto items = cp932({"漢", "字", "日", "本", "東", "京", "都", "書", "物", "語"});
  return items;
}
const std::vector<std::string>& katakana() {
  static const auto items = cp932({"カ", "ナ", "ア", "ヴ", "ヶ"});
  return items;
}
const std::vector<std::string>& hiragana() {
  static const auto items = cp932({"か", "な", "は", "の", "が", "く", "い", "で", "す", "ゑ", "ぁ"});
  return items;
}
// Iteration marks, the symbols the gates and the neighbour test name, the
// notes and Aozora ruby, quotes, full-width letters and digits.
const std::vector<std::string>& marks() {
  static const auto items =
      cp932({"※",  "／＼", "／″＼", "々", "々々",     "ヽ",   "ゝ", "ヾ",       "ゞ", "〃", "ー", "―",
             "、", "。",   "「",    "」", "［＃注］", "［＃", "｜", "《かな》", "《", "》", "（", "）",
             "・", "・・", "○",     "＋", "゛",       "゜",   "１", "ａ",       "　", "〆", "ｶ"});
  return items;
}
const std::vector<std::string>& tags() {
  static const std::vector<std::string> items = {
      "<b>", "</b>", "<br>", "<!-- a > b -->", "<a <b> c>", "<>x>", "<rt>", "<rb>", "</ruby>", "<p>", "</rt>", "<!r>"};
  return items;
}
// Tags that the text does not close: they take the text after them up to
// some later '>', or to its end.
const std::vector<std::string>& openTags() {
  static const std::vector<std::string> items = {"<", "<!R", "<ruby", "<!-- x", "<b"};
  return items;
}
const std::vector<std::string>& spanParts() {
  static const auto items = cp932({"<span class=x>", "</span>", "<span>注</span>", "<span class=x>［＃注］</span>",
                                   "<span", "<span></span>", "<span</span>", "</span"});
  return items;
}
const std::vector<std::string>& images() {
  static const std::vector<std::string> items = {"<img src=a>", "<img src=\"b.png\">", "<IMG src=a>", "<imgx>",
                                                 "<img ",       "<img src=a"};
  return items;
}
const std::vector<std::string>& separators() {
  static const std::vector<std::string> items = {"=====", "==", "=", "== x", "======"};
  return items;
}
const std::vector<std::string>& lineEnds() {
  static const std::vector<std::string> items = {"\r\n", "\n", "\r", "\r\n\r\n"};
  return items;
}
const std::vector<std::string>& asciiBits() {
  static const std::vector<std::string> items = {"a", "b", " ", "1", "\t", "ab ", "-", "x"};
  return items;
}

std::string randomBytes(Random& r, bool allowZero) {
  std::string bytes;
  for (int i = r.between(1, 3); i > 0; --i) {
    int b = r.between(allowZero ? 0 : 1, 255);
    // Lead bytes and the bytes the rules look at, more often than chance.
    if (r.chance(40)) b = r.pick(std::vector<int>{0x81, 0x82, 0x83, 0x88, 0x9F, 0xE0, 0xFC, 0xFD, 0xFF, 0x80, 0xA0});
    bytes += static_cast<char>(b);
  }
  return bytes;
}

std::string word(Random& r) {
  std::string w;
  for (int i = r.between(1, 4); i > 0; --i) {
    const int roll = r.below(100);
    if (roll < 70) {
      w += r.pick(kanji());
    } else if (roll < 85) {
      w += r.pick(katakana());
    } else if (roll < 90) {
      w += sj("ー");
    } else if (roll < 95) {
      w += sj("々");
    } else {
      w += r.pick(hiragana());
    }
  }
  return w;
}

// The words of one case: a few, some the beginnings or continuations of
// others, so that bases nest and a newer short one meets an older long one.
std::vector<std::string> lexicon(Random& r) {
  std::vector<std::string> words;
  for (int i = r.between(2, 10); i > 0; --i) {
    if (!words.empty() && r.chance(40)) {
      const std::string& other = r.pick(words);
      if (r.chance(50) && other.size() > 2) {
        words.push_back(other.substr(0, other.size() - 2));
      } else {
        words.push_back(other + word(r));
      }
    } else {
      words.push_back(word(r));
    }
  }
  return words;
}

std::string reading(Random& r) {
  std::string text;
  const int roll = r.below(100);
  if (roll < 8) return "";
  if (roll < 14) return r.pick(cp932({"・・", "、", "○○", "ヽ"}));
  if (roll < 18) return sj(r.pick(std::vector<const char*>{"まま", "ママ", "あれ", "［", "かな］"}));
  for (int i = r.between(1, 5); i > 0; --i) {
    const int kind = r.below(100);
    if (kind < 70) {
      text += r.pick(hiragana());
    } else if (kind < 80) {
      text += r.pick(katakana());
    } else if (kind < 88) {
      text += r.pick(marks());
    } else if (kind < 94) {
      text += r.pick(tags());
    } else {
      text += r.pick(asciiBits());
    }
  }
  return text;
}

// A ruby base: mostly a word of the case, sometimes with the markup that the
// search treats specially inside or in front of it.
std::string rubyBase(Random& r, const std::vector<std::string>& words) {
  const int roll = r.below(100);
  if (roll < 75) return r.pick(words);
  std::string base;
  if (roll < 80) {
    base = r.pick(words).substr(0, 2);
    base += r.pick(spanParts());
    base += r.pick(words);
  } else if (roll < 85) {
    base = r.pick(images());
    base += r.pick(words);
  } else if (roll < 92) {
    base = r.pick(words);
    base += r.pick(asciiBits());
  } else if (roll < 96) {
    base = r.pick(kanji());
  } else if (roll < 98) {
    base = randomBytes(r, false);
  }
  return base;
}

std::string ruby(Random& r, const std::vector<std::string>& words) {
  const std::string base = rubyBase(r, words);
  const std::string read = reading(r);
  const int notation = r.below(100);
  if (notation < 45) {
    std::string text = (r.chance(80) ? "<!R>" : "<!r>") + base + sj("（") + read;
    if (r.chance(97)) text += sj("）");
    return text;
  }
  if (notation < 90) {
    const std::string open = r.pick(std::vector<std::string>{
        "<ruby><rb>", "<ruby><rb>", "<ruby class=\"furigana\"><rb>", "<ruby class=\"abcdefghij\"><rb>", "<ruby>"});
    std::string text = open + base + "</rb><rp>" + sj("（") + "</rp><rt>" + read;
    if (r.chance(97)) text += "</rt><rp>" + sj("）") + "</rp></ruby>";
    return text;
  }
  // The plain-text notation, which option ')' reads: with ｜, after a run of
  // kanji alone, or with ｜ and parentheses; now and then left open.
  const std::string close = r.chance(95) ? sj("》") : "";
  if (notation < 94) return sj("｜") + base + sj("《") + read + close;
  if (notation < 97) return r.pick(kanji()) + base + sj("《") + read + close;
  return sj("｜") + base + sj("（") + read + (r.chance(95) ? sj("）") : "");
}

std::string fragment(Random& r, const std::vector<std::string>& words) {
  const int roll = r.below(100);
  if (roll < 34) return r.pick(words);
  if (roll < 42) {
    std::string kana = r.pick(hiragana());
    if (r.chance(50)) kana += r.pick(hiragana());
    return kana;
  }
  if (roll < 58) return ruby(r, words);
  if (roll < 67) return r.pick(marks());
  if (roll < 71) return r.pick(tags());
  if (roll < 72) return r.pick(openTags());
  if (roll < 76) return r.pick(spanParts());
  if (roll < 80) {
    // A word with a span element inside.
    const std::string& w = r.pick(words);
    const std::size_t cut = w.size() >= 4 && r.chance(70) ? 2 : w.size();
    return w.substr(0, cut) + r.pick(spanParts()) + w.substr(cut);
  }
  if (roll < 83) return r.pick(images());
  if (roll < 86) return r.pick(separators());
  if (roll < 90) return r.pick(asciiBits());
  if (roll < 96) return r.pick(lineEnds());
  if (roll < 98) return r.pick(kanji());
  return randomBytes(r, r.chance(3));
}

std::string dictionaryBase(Random& r, const std::vector<std::string>& words) {
  const int roll = r.below(100);
  if (roll < 70) return r.pick(words);
  std::string base;
  if (roll < 74) {
    base = r.pick(words) + " ";
    base += r.pick(words);
  } else if (roll < 78) {
    base = r.pick(images());
    base += r.pick(words);
  } else if (roll < 82) {
    base = r.pick(words).substr(0, 2) + sj("<span>注</span>");
    base += r.pick(words);
  } else if (roll < 90) {
    base = r.pick(kanji());
  } else if (roll < 94) {
    base = r.pick(asciiBits());
  } else if (roll < 97) {
    base = randomBytes(r, false);
    for (char& b : base) {
      if (b == '\r' || b == '\n') b = 'c';
    }
  }
  return base;
}

std::string dictionary(Random& r, const std::vector<std::string>& words) {
  std::string file;
  for (int i = r.between(0, 25); i > 0; --i) {
    if (r.chance(5)) {
      file += r.pick(words);  // a line without a space
    } else {
      std::string read;
      for (int k = r.between(0, 4); k > 0; --k) read += r.pick(hiragana());
      file += dictionaryBase(r, words);
      file += r.chance(80) ? " " : "  ";
      file += read;
    }
    if (r.chance(2)) file += '\0';
    file += r.pick(lineEnds());
  }
  return file;
}

// Options that steer automatic annotation, or what the table holds when it
// runs, drawn more often than the rest.
std::vector<std::string> options(Random& r) {
  std::vector<std::string> chosen;
  auto maybe = [&](int percent, std::function<std::string()> option) {
    if (r.chance(percent)) chosen.push_back(option());
  };
  auto one = [&](std::vector<std::string> values) { return [&r, values] { return r.pick(values); }; };
  maybe(85, one({"-D"}));
  maybe(20, one({"-W"}));
  maybe(50, one({"-H1", "-H1", "-H1", "-H2", "-H3"}));
  maybe(5, one({"-H0", "-H", "-H-1"}));
  maybe(15, one({"-X81", "-X82", "-X83", "-X88", "-X90", "-XFF", "-X80000000", "-X"}));
  maybe(15, one({"-B81", "-B82", "-B88", "-B96", "-BFF", "-B0"}));
  maybe(25, one({"-A"}));
  maybe(30, one({"-G"}));
  maybe(20, one({"-P==", "-P=====", "-P= x", "-P", "-P" + sj("々")}));
  maybe(55, one({"-I"}));
  maybe(15, one({"-R"}));
  maybe(15, one({"-N"}));
  maybe(15, one({"-@"}));
  maybe(10, one({"-}"}));
  maybe(10, one({"-T"}));
  maybe(10, one({"-S[", "-E]", "-S<", "-E"}));
  maybe(25, one({"-)"}));
  // The rest of the options, any few of them.
  const std::vector<std::string> rest = {"-2", "-3", "-1",  "-C",     "-M",     "-J",          "-(", "-{",
                                         "-$", "-[", "-#",  "-_",     "--",     "-K",          "-U", "-Y",
                                         "-O", "-F", "-Z3", "-V(%s)", "-v%s%%", "-Q" + sj("※")};
  for (int i = r.between(0, 4); i > 0; --i) chosen.push_back(r.pick(rest));
  // Options act in order, and some flip: shuffle them.
  for (std::size_t i = chosen.size(); i > 1; --i)
    std::swap(chosen[i - 1], chosen[static_cast<std::size_t>(r.below(static_cast<int>(i)))]);
  return chosen;
}

void appendEscaped(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
}

}  // namespace

std::uint64_t caseSeed(std::uint64_t seed, std::uint64_t index) {
  Random r(seed ^ (index * 0xD1B54A32D192ED03ull));
  return r.next();
}

std::string fillerLine(int i) {
  const auto& k = kanji();
  const auto at = [&k](std::size_t n) -> const std::string& { return k[n % k.size()]; };
  if (i % 4 == 0) {
    // Every word of two, then of three, of the texts' kanji, over and over.
    const std::size_t n = static_cast<std::size_t>(i / 4) % 1100;
    const std::string word = n < 100 ? at(n) + at(n / 10) : at(n) + at(n / 10) + at(n / 100);
    return word + " f" + std::to_string(i);
  }
  // '#' stands in no text, so these never match, but they send the walk into
  // the words' own nodes first.
  const auto n = static_cast<std::size_t>(i);
  return (i % 3 == 0 ? at(n) : at(n) + at(n / 7)) + "#" + std::to_string(i) + " x";
}

RandomCase randomCase(std::uint64_t seed) {
  Random r(seed);
  RandomCase c;
  const std::vector<std::string> words = lexicon(r);
  for (int i = r.between(0, 100); i > 0; --i) c.text += fragment(r, words);
  c.options = options(r);
  c.dictionary = dictionary(r, words);
  return c;
}

std::string dictionaryOf(const RandomCase& c) {
  std::string file;
  for (int i = 0; i < c.fillerLines; ++i) file += fillerLine(i) + "\n";
  return file + c.dictionary;
}

std::string describe(const RandomCase& c) {
  std::string out = "options:";
  for (const std::string& option : c.options) {
    out += " \"";
    appendEscaped(out, option);
    out += '"';
  }
  out += "\ntext: \"";
  appendEscaped(out, c.text);
  out += "\"\n  as UTF-8: " + utf8(c.text) + "\ndictionary: \"";
  appendEscaped(out, c.dictionary);
  out += "\"\n  as UTF-8: " + utf8(c.dictionary);
  if (c.fillerLines > 0) out += "\n  after " + std::to_string(c.fillerLines) + " filler lines";
  return out + "\n";
}

}  // namespace kanaro::testing
