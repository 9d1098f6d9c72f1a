/*
 * Finds out whether the arguments ask for help or the version and builds the text to show; showing
 * it is left to the caller. infoRequest comes first, and its result, when there is one, goes to
 * infoText, which picks usageText or versionText. No state is kept between calls. The option table
 * is fixed text, not derived from the option parser, so a changed switch or default has to be
 * edited here as well.
 */
#include "app/usage.h"

namespace kanaro::app {
namespace {

// In the order of the option table; the defaults in brackets.
constexpr std::string_view kOptions = R"(Options (one an argument, '-' or '/' and one character, any value joined):
  -R        the reading in place of each ruby (on; off: the base)
  -T        drop HTML tags (on)
  -2        write out ／＼, ／″＼ and 々々 (on)
  -3        inside a reading, ／＼ repeats from its start or last tag (on)
  -1        write out ゝ ゞ ヽ ヾ (on)
  -C        drop notes ［＃…］ (on)
  -D        annotate later plain occurrences of learned bases (off)
  -M        write out a single 々 (off)
  -L[path]  write the list file (off, dic.txt)
  -I[path]  read the dictionary (off, dic.txt)
  -O        unvoice what ／＼ repeats (off)
  -A        neighbour test for one-character bases (on)
  -N        learn nothing from the text (off)
  -K        a small kana before ／＼ widens it (on)
  -Vformat  append format (%s: the base) to katakana readings, learn them
  -vformat  the same, without learning them
  -G        forget what was learned at each separator (off)
  -U        new character forms of old ones (off)
  -Y        modern kana after a kanji (off)
  -?        hand the output file to Txt2Clip.exe (no hand-off)
  -!        hand the output file to tclip.exe (no hand-off)
  -[        do not learn HTML readings that begin with 〔 (off)
  -#        drop the reading ママ, keep the base (off)
  -W        HTML ruby; also -R -D on, -T -2 -1 -C -J off (off)
  -F        a lone CR becomes CR LF (on)
  -J        katakana as hiragana (off)
  -Z[n]     cut runs of printable ASCII to n characters (off, 20)
  -_        drop readings made only of emphasis marks (on)
  --        hiragana before ー as katakana (off)
  -(        reduce Aozora ruby ｜…《…》 to its base (off)
  -)        read Aozora ruby ｜…《…》, kanji《…》 and ｜…（…） as ruby (off)
  -{        drop （） inside HTML readings (off)
  -}        do not learn rubies inside 「」 (off)
  -$        do not learn the reading あれ (off)
  -@        do not learn one-character HTML bases next to kanji (off)
  -Stext    written before each ruby's output (empty)
  -Etext    written after each ruby's output (empty)
  -Ptext    the separator (=====)
  -Hn       fewest characters of an automatic match (2)
  -Xhex     lowest lead byte of an automatic match (83)
  -Bhex     lead byte of the lowest kanji-class character (83)
  -Qtext    add an emphasis mark (seven marks)
  -8        text, output, dictionary and list file in UTF-8 (off)
  -~        the clipboard's HTML when it holds one (off)
  --help    this text;  --version  the version
)";

}  // namespace

// Starts at index 1 to skip the program's name, so an empty list gives nothing. Options and file
// names are passed over: for kanaro -R out.txt --version --help the scan stops at index 3 and
// returns version.
std::optional<InfoRequest> infoRequest(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--help") return InfoRequest::help;
    if (arguments[i] == "--version") return InfoRequest::version;
  }
  return std::nullopt;
}

std::string usageText(std::string_view program) {
  std::string text = "Usage: " + std::string(program) + " [option ...] [output-file]";
  // The name is compared exactly; every name but kanaro-pipe gets the clipboard wording.
  if (program == "kanaro-pipe") text += " < input";
  text += "\n";
  // The conditional is evaluated before += appends its result. Both texts end with an empty line,
  // which sets off the option table.
  text += program == "kanaro-pipe" ? "Converts the ruby of the Japanese text on standard input into the output\n"
                                     "file, or standard output when no argument names one.\n\n"
                                   : "Converts the ruby of the Japanese text on the clipboard into the output\n"
                                     "file (out.txt).\n\n";
  // The table brings its own final line end, so nothing follows it.
  text += kOptions;
  return text;
}

// KANARO_VERSION must expand to a string literal, because it is joined to the literals beside it
// at compile time.
std::string versionText(std::string_view program) { return std::string(program) + " " KANARO_VERSION "\n"; }

std::string infoText(InfoRequest request, std::string_view program) {
  // Any request but help gets the version text, so a new enumerator would need its own case here.
  return request == InfoRequest::help ? usageText(program) : versionText(program);
}

}  // namespace kanaro::app
