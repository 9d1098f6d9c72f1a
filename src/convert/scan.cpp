#include "convert/scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>

#include "convert/aozora_ruby_reader.h"
#include "convert/auto_annotate.h"
#include "convert/html_ruby_reader.h"
#include "convert/html_tags.h"
#include "convert/iteration_marks.h"
#include "convert/katakana.h"
#include "convert/notes.h"
#include "convert/plain_char.h"
#include "convert/quotes.h"
#include "convert/ruby_reader.h"
#include "convert/stop_search.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;

bool isPrintableAscii(std::uint8_t b) { return b >= 0x20 && b <= 0x7F; }

// A case of the character chain: true when it consumed the position.
using ChainStep = bool (*)(Converter&);

// A case of the character chain, the options that turn it on and the
// characters it can take while they are on. A case never takes other
// characters, so the scan may pass them by.
struct ChainCase {
  ChainStep step;
  bool (*enabled)(const ConverterSettings&);
  CharsTaken (*takes)(const ConverterSettings&);
};

template <const CharsTaken& chars>
CharsTaken always(const ConverterSettings&) {
  return chars;
}

// The character chain, in order; the first case that consumes a position
// ends it. writePlainChar, last, takes every position that is left.
constexpr ChainCase kCharacterChain[] = {
    {trackQuotes, [](const ConverterSettings&) { return true; }, always<kTrackQuotesChars>},
    {readAozoraRuby, [](const ConverterSettings& s) { return s.readAozoraRuby != 0; }, always<kReadAozoraRubyChars>},
    {expandMarksInText,
     [](const ConverterSettings& s) { return s.expandKunoji || s.expandKanjiRepeat || s.expandKanaRepeat; },
     always<kExpandMarksChars>},
    {hiraganizeKatakana, [](const ConverterSettings& s) { return s.katakanaToHiragana != 0; },
     always<kHiraganizeKatakanaChars>},
    {skipNote, [](const ConverterSettings& s) { return s.dropNotes != 0; }, always<kSkipNoteChars>},
    {skipAozoraRuby, [](const ConverterSettings& s) { return s.dropAozoraRuby != 0; }, always<kSkipAozoraRubyChars>},
    {autoAnnotate, [](const ConverterSettings& s) { return s.annotationGate != 0; }, autoAnnotateChars},
    {writePlainChar, [](const ConverterSettings&) { return true; }, always<kWritePlainCharChars>},
};
constexpr std::size_t kChainLength = std::size(kCharacterChain);

// The bytes a copy run may stop at, found a chunk of the text at a time by
// the stop search, so that the many short runs of a text with markup
// share its set-up: bit i of masks_[k] is set when the byte at
// chunkStart_ + 64 k + i is one of the search's stops.
class StopIndex {
 public:
  StopIndex(const text::TextView& text, StopSearch kind) : text_(text), kind_(kind) {}

  // The first stop at or after `from` for the stops `values` (the same
  // for every call), or the text's size when there is none.
  Pos next(Pos from, const StopValues& values) {
    const Pos size = text_.size();
    while (from < size) {
      if (from < chunkStart_ || from >= chunkStart_ + kChunk) fill(from - from % kChunk, values);
      auto word = static_cast<std::size_t>((from - chunkStart_) / kStopBlock);
      std::uint64_t mask = masks_[word] & (~std::uint64_t{0} << ((from - chunkStart_) % kStopBlock));
      for (;;) {
        if (mask != 0) return chunkStart_ + static_cast<Pos>(word) * kStopBlock + std::countr_zero(mask);
        if (++word == kWords) break;
        mask = masks_[word];
      }
      from = chunkStart_ + kChunk;
    }
    return size;
  }

 private:
  static constexpr std::size_t kWords = 64;
  static constexpr Pos kChunk = static_cast<Pos>(kWords) * kStopBlock;

  void fill(Pos start, const StopValues& values) {
    chunkStart_ = start;
    stopMasks(text_.data(), start, text_.size(), values, kind_, masks_.data(), kWords);
  }

  const text::TextView& text_;
  StopSearch kind_;
  Pos chunkStart_ = -kChunk;  // no chunk yet
  std::array<std::uint64_t, kWords> masks_{};
};

// Where the characters of a block of the text begin, and which of them a
// copy run may stop at, for runs whose stops are too many to be looked for
// as values. The last block searched is kept, so that the next run that
// begins in it need not search it again: from a position that begins a
// character on, every search finds the same characters.
class CharacterIndex {
 public:
  CharacterIndex(const text::TextView& text, StopSearch kind) : text_(text), kind_(kind) {}

  // Whether the block kept holds `at` as a position that begins a character.
  bool keeps(Pos at) const {
    const Pos offset = at - start_;
    return start_ >= 0 && offset >= 0 && offset < kStopBlock && ((found_.begins >> offset) & 1) != 0;
  }
  // Searches the kStopBlock bytes from `at`, which begins a character, and
  // keeps them. REQUIRES: they lie in the text.
  void search(Pos at, const StopBytes& bytes) {
    start_ = at;
    found_ = characterStops(text_.data() + at, bytes, kind_);
  }
  Pos start() const { return start_; }
  const CharacterStops& found() const { return found_; }

 private:
  const text::TextView& text_;
  StopSearch kind_;
  Pos start_ = -1;  // no block yet
  CharacterStops found_{};
};

// A bit for each pair of a lead and a trail byte, by pairIndex; a lead
// byte's bits fill four words.
class PairBits {
 public:
  bool operator[](std::size_t pair) const { return (words_[pair >> 6] >> (pair & 63)) & 1; }
  void set(std::size_t pair) { words_[pair >> 6] |= std::uint64_t{1} << (pair & 63); }
  static std::size_t firstWordOf(std::uint8_t lead) { return std::size_t{lead} * 4; }
  std::uint64_t word(std::size_t at) const { return words_[at]; }
  void setWord(std::size_t at, std::uint64_t bits) { words_[at] = bits; }

 private:
  std::array<std::uint64_t, 65536 / 64> words_{};
};

// What one run's settings make of a position, judged by its first byte (and
// for some two-byte characters by the second): characters that no rule
// changes are copied in runs, and the character chain holds only the cases
// whose options are on. A run of kana and kanji with the notation options
// off thus costs a table look-up per character.
class ScanPlan {
 public:
  // With `heads`, characters that automatic annotation takes are copied
  // where it is sure to decline (mayAutoAnnotate).
  explicit ScanPlan(const ConverterSettings& s, const store::BaseHeads* heads = nullptr) : settings_(s), heads_(heads) {
    // The lead bytes of the characters writePlainChar may change although
    // writesUnchanged holds for their lead byte.
    const std::vector<std::uint8_t> changed = changedChars(s);
    std::array<bool, 256> changesSome{};
    for (std::size_t i = 0; i + 1 < changed.size(); i += 2) changesSome[changed[i]] = true;
    if (const auto before = changedBeforeNext(s)) changesSome[before->lead] = true;
    // Per first byte, the cases of the chain whose options are on, in
    // order, that may take a character of it; '<' (an image tag) goes to
    // every such case. writePlainChar, last, takes every character.
    for (int b = 0; b < 256; ++b) {
      const auto lead = static_cast<std::uint8_t>(b);
      std::size_t count = 0;
      for (const ChainCase& step : kCharacterChain) {
        if (!step.enabled(s)) continue;
        if (text::isLeadByte(lead) && &step != &kCharacterChain[kChainLength - 1] && !takesAnyOf(step.takes(s), lead))
          continue;
        stepsByFirst_[b][count++] = step.step;
      }
      stepCountByFirst_[b] = static_cast<std::uint8_t>(count);
      if (count == 2 && stepsByFirst_[b][0] == autoAnnotate && stepsByFirst_[b][1] == writePlainChar) {
        // writePlainChar writes every character of a lead byte it never
        // changes as it stands.
        annotatesAlone_[b] = text::isLeadByte(lead) && writesUnchanged(lead, s) && !changesSome[lead]
                                 ? Alone::unchanged
                                 : Alone::plainChar;
      }
    }
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      if (!text::isLeadByte(byte)) {
        first_[byte] = copiesOneByte(byte, s) ? First::copy1 : First::other;
      } else {
        first_[byte] = writesUnchanged(byte, s) ? First::copy2 : First::other;
      }
    }
    // writePlainChar, last, is judged by writesUnchanged above and the
    // characters it lists.
    for (std::size_t i = 0; i + 1 < changed.size(); i += 2) {
      if (first_[changed[i]] == First::other) continue;
      first_[changed[i]] = First::byTrail;
      taken_.set(pairIndex(changed[i], changed[i + 1]));
    }
    for (std::size_t i = 0; i + 1 < kChainLength; ++i) {
      const ChainCase& step = kCharacterChain[i];
      if (!step.enabled(s)) continue;
      if (step.step == readAozoraRuby) {
        // The plain-text ruby reader takes a kanji only as the first of a
        // run that is a base: one that ends at 《 or goes on past a stop.
        // Kanji are copied, and a copy run that ends there gives back the
        // run of kanji before it (endBeforeAozoraBase).
        markTaken(CharsTaken::only(kReadAozoraRubyChars.listed()));
        backsOffAozoraBases_ = true;
      } else {
        markTaken(step.takes(s), step.step == autoAnnotate && heads);
      }
    }
    // Characters writePlainChar changes only before a given one are copied,
    // and the runs stop at that one to give back the character before it
    // (see givenBack).
    if (const auto before = changedBeforeNext(s); before && first_[before->lead] != First::other) {
      beforeLead_ = before->lead;
      beforeNext_ = before->next;
      if (first_[beforeNext_.lead] == First::byHeads || first_[beforeNext_.lead] == First::byHeadsAndTrail) {
        first_[beforeNext_.lead] = First::other;
      } else if (first_[beforeNext_.lead] != First::other) {
        first_[beforeNext_.lead] = First::byTrail;
        taken_.set(pairIndex(beforeNext_.lead, beforeNext_.trail));
      }
    }
    fourByteHeads_ = heads && s.annotationGate && s.minMatchChars >= 2;
    // The separator is looked for where a position begins.
    if (s.resetAtSeparator && !s.separator.empty()) first_[static_cast<std::uint8_t>(s.separator[0])] = First::other;
    // The first bytes of the characters a run may stop at, when they are few
    // enough to be looked for all at once. The zero byte only ends the text.
    for (int b = 1; b < 256; ++b) {
      if (first_[b] == First::copy1 || first_[b] == First::copy2) continue;
      if (stopCount_ == kMaxStopValues) {
        stopCount_ = 0;
        break;
      }
      stopValues_[stopCount_++] = static_cast<std::uint8_t>(b);
    }
    // Too many: looked for where characters begin. Of the lead bytes but
    // the symbol row's, one whose characters are told by their trail byte
    // is looked for with its taken trail bytes; with more such lead bytes
    // the loop of copied pairs passes their characters quicker.
    bool byHeads = false;
    bool anotherTrailLead = false;
    std::uint8_t pairLead = 0;
    for (int b = 0; b < 256; ++b) {
      byHeads = byHeads || first_[b] == First::byHeads;
      if (!text::isLeadByte(static_cast<std::uint8_t>(b)) || b == text::kSymbolLead) continue;
      if (first_[b] == First::byTrail && pairLead == 0) {
        pairLead = static_cast<std::uint8_t>(b);
      } else if (first_[b] == First::byTrail) {
        anotherTrailLead = true;
      }
    }
    startsServe_ = stopCount_ == 0 && byHeads && !anotherTrailLead;
    if (startsServe_) {
      std::array<bool, 256> stopBytes{};
      for (int b = 0; b < 256; ++b)
        stopBytes[static_cast<std::size_t>(b)] = first_[b] != First::copy1 && first_[b] != First::copy2;
      std::array<bool, 256> pairTrails{};
      for (int t = 0; t < 256; ++t)
        pairTrails[static_cast<std::size_t>(t)] =
            pairLead != 0 && taken_[pairIndex(pairLead, static_cast<std::uint8_t>(t))];
      stopBytes_ = StopBytes(stopBytes, pairLead, pairTrails);
    }
    const std::span<const std::uint8_t> stops(stopValues_.data(), stopCount_);
    stops_ = StopValues(stops);
    // The first lead byte among them whose characters are taken by their
    // trail byte stops a run only before the trail bytes from its lowest
    // taken one to its highest.
    for (const std::uint8_t lead : stops) {
      if (first_[lead] != First::byTrail) continue;
      int low = 256;
      int high = -1;
      for (int trail = 0; trail < 256; ++trail) {
        if (!taken_[pairIndex(lead, static_cast<std::uint8_t>(trail))]) continue;
        low = std::min(low, trail);
        high = trail;
      }
      if (high >= 0) stops_ = StopValues(stops, lead, static_cast<std::uint8_t>(low), static_cast<std::uint8_t>(high));
      break;
    }
    // The two-byte characters that are copied whatever follows them, a
    // lead byte's 256 at a time.
    for (int b = 0; b < 256; ++b) {
      const auto lead = static_cast<std::uint8_t>(b);
      for (std::size_t word = PairBits::firstWordOf(lead); word < PairBits::firstWordOf(lead) + 4; ++word) {
        if (first_[lead] == First::copy2) copiedPairs_.setWord(word, ~std::uint64_t{0});
        if (first_[lead] == First::byTrail) copiedPairs_.setWord(word, ~taken_.word(word));
      }
    }
  }

  // Bytes of the character at q when it is copied as it stands (1 or 2,
  // or 2 for a lead byte that ends the text), 0 when it is not. Inlined
  // into the loops that copy.
  [[gnu::always_inline]] Pos plainLength(const text::TextView& text, Pos q) const {
    const std::uint8_t b = text.data()[q];
    switch (first_[b]) {
      case First::copy1: return 1;
      case First::copy2: return 2;
      case First::byTrail: return q + 1 < text.size() && !taken_[pairIndex(b, text.data()[q + 1])] ? 2 : 0;
      case First::byHeads: return byHeadsLength(text, q);
      case First::byHeadsAndTrail:
        return q + 1 < text.size() && !taken_[pairIndex(b, text.data()[q + 1])] ? byHeadsLength(text, q) : 0;
      case First::other: return 0;
    }
    return 0;
  }
  // plainLength of a byHeads character.
  [[gnu::always_inline]] Pos byHeadsLength(const text::TextView& text, Pos q) const {
    // Its first byte reaches leadByteLimit, since automatic annotation
    // takes the whole lead byte.
    const std::uint8_t* d = text.data() + q;
    if (fourByteHeads_ && q + 4 <= text.size() && d[1] != '<' && d[2] != '<' && d[3] != '<') {
      return mayAutoAnnotateFour(text, q, *heads_, settings_) ? 0 : 2;
    }
    return mayAutoAnnotate(text, q, *heads_, settings_) ? 0 : 2;
  }
  // True when a copy run may have to give back characters at its end
  // (see givenBack).
  bool givesBack() const { return beforeLead_ != 0 || backsOffAozoraBases_; }
  // The end of the run of characters copied as they stand from `from`, for
  // a run that the other functions found to end at q, less what a case
  // may still take because of the character at q: a character
  // writePlainChar changes before it (endBeforeChanged), the run of kanji
  // the plain-text ruby reader may read as a base (endBeforeAozoraBase).
  Pos givenBack(const text::TextView& text, Pos from, Pos q, const AozoraState& aozora) const {
    q = endBeforeChanged(text, from, q);
    return backsOffAozoraBases_ ? endBeforeAozoraBase(text, from, q, aozora) : q;
  }

  // The end of the run of characters copied as they stand that begins at
  // `from`, where plainLength is not 0: the first position after it that
  // begins a character plainLength gives 0 for, the text's size, or one
  // past it when a lead byte ends the text. Judges every character.
  [[gnu::always_inline]] Pos runEndByCharacter(const text::TextView& text, Pos from) const {
    const Pos size = text.size();
    const std::uint8_t* data = text.data();
    Pos q = from;
    while (q < size) {
      // Two-byte characters that are copied as they stand, told by one
      // look at both bytes; the rest one by one.
      while (q + 1 < size && copiesPair(data[q], data[q + 1])) q += 2;
      if (q >= size) break;
      // Where automatic annotation judges characters, most of those the
      // loop above stops at are its own: asked first, before the switch.
      const Pos n = first_[data[q]] == First::byHeads ? byHeadsLength(text, q) : plainLength(text, q);
      if (n == 0) break;
      q += n;
    }
    return q;
  }

  // What runEndByCharacter gives, found by judging only the characters
  // that begin with a stop byte, for runs whose stops skips() cannot serve.
  // The blocks are searched from the run's start on, so that the characters
  // they find are those the run passes; the last bytes of the text, too few
  // for a block, are judged one by one.
  [[gnu::always_inline]] Pos runEndByStarts(const text::TextView& text, Pos from, CharacterIndex& index) const {
    const std::uint8_t* data = text.data();
    for (Pos q = from;;) {
      if (!index.keeps(q)) {
        if (q + kStopBlock > text.size()) return runEndByCharacter(text, q);
        index.search(q, stopBytes_);
      }
      const Pos start = index.start();
      const CharacterStops& found = index.found();
      // The character at `from` is copied: it is not judged again.
      std::uint64_t stops = found.stops & (~std::uint64_t{0} << (q - start));
      if (q == from) stops &= ~(std::uint64_t{1} << (q - start));
      for (; stops != 0; stops &= stops - 1) {
        const Pos x = start + std::countr_zero(stops);
        const Pos n = first_[data[x]] == First::byHeads ? byHeadsLength(text, x) : plainLength(text, x);
        if (n == 0) return x;
      }
      q = start + kStopBlock + (found.pastEnd ? 1 : 0);
    }
  }

  // One character before q when the character at q makes writePlainChar
  // change the one before it, else q.
  Pos endBeforeChanged(const text::TextView& text, Pos from, Pos q) const {
    if (beforeLead_ == 0 || q - 2 < from || text.data()[q - 2] != beforeLead_ || !text.isPair(q, beforeNext_)) {
      return q;
    }
    // q - 2 begins a character when the lead bytes right before it are even
    // in number.
    Pos leads = q - 2;
    while (leads > from && text::isLeadByte(text.data()[leads - 1])) --leads;
    return (q - 2 - leads) % 2 == 0 ? q - 2 : q;
  }

  // True when runEndSkipping can serve.
  bool skips() const { return stopCount_ != 0; }
  // True when runEndByStarts serves better than judging every character:
  // where the two-byte characters a run stops at are, but for the symbol
  // row's, one lead byte's few and those of lead bytes that always stop a
  // run (katakana under -J), kanji that automatic annotation mostly
  // declines by the heads. Characters of more lead bytes told by their
  // trail byte the loop of copied pairs passes quicker.
  bool startsServe() const { return startsServe_; }

  // What runEndByCharacter gives, found by looking only at the bytes that
  // may begin a character to stop at. Whether such a byte begins a
  // character or is a trail byte is settled by the lead bytes right before
  // it: every character from the last position known to begin one up to it
  // is copied, so a lead byte there is followed by its trail byte, and the
  // byte begins a character when the bytes before it that can be lead bytes
  // are even in number.
  [[gnu::always_inline]] Pos runEndSkipping(const text::TextView& text, Pos from, StopIndex& index) const {
    const std::uint8_t* data = text.data();
    const Pos size = text.size();
    Pos known = from;  // begins a character; no stop lies before it
    const auto begins = [&](Pos x) {
      Pos leads = x;
      while (leads > known && text::isLeadByte(data[leads - 1])) --leads;
      return (x - leads) % 2 == 0;
    };
    for (Pos x = index.next(from, stops_); x < size; x = index.next(x + 1, stops_)) {
      if (x < known) continue;  // the trail byte of a character passed
      if (!begins(x)) {
        known = x + 1;
      } else if (plainLength(text, x) == 0) {
        return x;
      } else {
        known = x + 2;  // a two-byte character of a byTrail lead byte, copied
      }
    }
    return begins(size) ? size : size + 1;
  }

  // The cases of the chain whose options are on, in order, that may take
  // a character whose first byte is b.
  std::span<const ChainStep> stepsFor(std::uint8_t b) const { return {stepsByFirst_[b].data(), stepCountByFirst_[b]}; }
  // Whether those cases are automatic annotation and writePlainChar alone,
  // and whether writePlainChar then writes the character as it stands.
  enum class Alone : std::uint8_t { no, plainChar, unchanged };
  Alone annotatesAlone(std::uint8_t b) const { return annotatesAlone_[b]; }

 private:
  // byHeads: a character copied unless automatic annotation, the only case
  // that takes it, may not decline there; byHeadsAndTrail: the same for the
  // characters of its lead byte that no other case takes, by their trail
  // byte as byTrail has them.
  enum class First : std::uint8_t { copy1, copy2, byTrail, byHeads, byHeadsAndTrail, other };

  // A one-byte character that the loop writes unchanged: not the end of the
  // text, not '<', not a CR that fixLoneCr may turn into CR LF, not in an
  // ASCII run that limitAsciiRuns may cut.
  static bool copiesOneByte(std::uint8_t b, const ConverterSettings& s) {
    if (b == 0 || b == '<') return false;
    if (s.fixLoneCr && b == kCr) return false;
    return !(s.limitAsciiRuns && isPrintableAscii(b));
  }
  // Characters the case may take are no longer copied past it: a whole
  // lead byte, or each listed character by its trail byte. A case that
  // `byHeads` leaves whole lead bytes copied as they were to be judged
  // character by character.
  void markTaken(const CharsTaken& takes, bool byHeads = false) {
    for (int b = 0; b < 256; ++b) {
      const auto lead = static_cast<std::uint8_t>(b);
      if (!text::isLeadByte(lead) || !takes.takesWholeLead(lead)) continue;
      if (byHeads && first_[lead] == First::copy2) {
        first_[lead] = First::byHeads;
      } else if (byHeads && first_[lead] == First::byTrail) {
        first_[lead] = First::byHeadsAndTrail;
      } else {
        first_[lead] = First::other;
      }
    }
    for (const text::Char c : takes.listed()) {
      if (!text::isLeadByte(c.lead) || first_[c.lead] == First::other) continue;
      if (first_[c.lead] == First::byHeads || first_[c.lead] == First::byHeadsAndTrail) {
        first_[c.lead] = First::byHeadsAndTrail;
      } else {
        first_[c.lead] = First::byTrail;
      }
      taken_.set(pairIndex(c.lead, c.trail));
    }
  }
  static bool takesAnyOf(const CharsTaken& takes, std::uint8_t lead) {
    if (takes.takesWholeLead(lead)) return true;
    for (const text::Char c : takes.listed()) {
      if (c.lead == lead) return true;
    }
    return false;
  }
  static std::size_t pairIndex(std::uint8_t lead, std::uint8_t trail) { return std::size_t{lead} << 8 | trail; }
  bool copiesPair(std::uint8_t lead, std::uint8_t trail) const { return copiedPairs_[pairIndex(lead, trail)]; }

  const ConverterSettings& settings_;
  const store::BaseHeads* heads_;
  // The settings give mayAutoAnnotateFour's case wherever the text does.
  bool fourByteHeads_ = false;
  std::array<First, 256> first_{};
  // Two-byte characters of byTrail first bytes that a case may take.
  PairBits taken_;
  // Two-byte characters that plainLength gives 2 for by their bytes alone:
  // those of copy2 first bytes, and those of byTrail ones not taken.
  PairBits copiedPairs_;
  std::array<std::array<ChainStep, kChainLength>, 256> stepsByFirst_{};
  std::array<std::uint8_t, 256> stepCountByFirst_{};
  std::array<Alone, 256> annotatesAlone_{};
  std::array<std::uint8_t, kMaxStopValues> stopValues_{};
  std::size_t stopCount_ = 0;
  StopValues stops_;
  // The first bytes of the characters a run may stop at, where they are
  // too many for stops_.
  StopBytes stopBytes_;
  bool startsServe_ = false;
  bool backsOffAozoraBases_ = false;
  // What changedBeforeNext names; no lead byte is zero, so none when 0.
  std::uint8_t beforeLead_ = 0;
  text::Char beforeNext_{};
};

// How a copy run finds its end: each character judged, only the bytes
// of stops_ looked at, or only the characters that begin with a stop byte.
enum class RunSearch : std::uint8_t { byCharacter, skipping, byStarts };

[[gnu::always_inline]] inline void characterPosition(Converter& cv, const ScanPlan& plan) {
  const std::uint8_t b = cv.byte();
  // The kanji that automatic annotation judges are called for directly, so
  // that their calls are not among those through a pointer that the other
  // characters share, which the processor then predicts worse.
  switch (plan.annotatesAlone(b)) {
    case ScanPlan::Alone::no: break;
    case ScanPlan::Alone::plainChar:
      if (!autoAnnotate(cv)) writePlainChar(cv);
      return;
    case ScanPlan::Alone::unchanged:
      if (!autoAnnotate(cv)) {
        cv.writer.putChar(cv.text, cv.p, false);
        ++cv.p;
      }
      return;
  }
  for (ChainStep step : plan.stepsFor(b)) {
    if (step(cv)) return;
  }
}

// Writes the characters from p on that no rule changes, as they stand, and
// leaves p on the last byte of the last one. A lead byte that ends the text
// is written alone; with kUntil, a run that reaches `until` ends there.
// False, having written nothing, when the character at p is changed after
// all for the character after it, or may begin a base of the plain-text
// notation. `endJudged` is set when the run ends before a
// character of the text whose plainLength is 0, as the search found it.
template <RunSearch kSearch, bool kUntil>
bool copyPlainRun(Converter& cv, const ScanPlan& plan, StopIndex& stops, CharacterIndex& characters, bool& endJudged,
                  Pos until) {
  const Pos size = cv.text.size();
  endJudged = false;
  Pos q = 0;
  if constexpr (kSearch == RunSearch::byCharacter) q = plan.runEndByCharacter(cv.text, cv.p);
  if constexpr (kSearch == RunSearch::skipping) q = plan.runEndSkipping(cv.text, cv.p, stops);
  if constexpr (kSearch == RunSearch::byStarts) q = plan.runEndByStarts(cv.text, cv.p, characters);
  const Pos end = q;
  // A run that goes past where the scan is to stop ends there, as if the
  // character there stopped it.
  if constexpr (kUntil) q = std::min(q, until);
  if (plan.givesBack()) q = plan.givenBack(cv.text, cv.p, q, cv.aozora);
  if (q == cv.p) return false;
  endJudged = q == end && q < size;
  cv.out.write(cv.text.data() + cv.p, static_cast<std::size_t>(std::min(q, size) - cv.p),
               static_cast<std::size_t>(size - cv.p));
  cv.p = q - 1;
  return true;
}

void markupPosition(Converter& cv) {
  const Pos lt = cv.p;
  ++cv.p;
  switch (markupAt(cv.text, cv.p)) {
    case Markup::parenRuby: return readParenRuby(cv);
    case Markup::htmlRuby:
      if (hasFixedHtmlForm(cv, lt)) return readHtmlRuby(cv);
      if (readRubyElement(cv)) return;
      break;
    case Markup::tag: break;
  }
  passTag(cv);
}

// A byte that is neither '<' nor a lead byte (nor the end of the text).
void oneBytePosition(Converter& cv) {
  const ConverterSettings& s = cv.settings;
  const std::uint8_t c = cv.byte();
  if (s.limitAsciiRuns && isPrintableAscii(c)) {
    // The run stops before the first byte outside 0x20-0x7F and before the
    // next '<', so that tags stay whole.
    Pos end = cv.p + 1;
    while (isPrintableAscii(cv.text.at(end)) && cv.text.at(end) != '<') ++end;
    const Pos kept = s.asciiRunLimit > 0 ? std::min<Pos>(end - cv.p, s.asciiRunLimit) : 0;
    for (Pos i = 0; i < kept; ++i) cv.write(cv.text.at(cv.p + i));
    cv.p = end - 1;
  } else if (s.fixLoneCr && c == kCr && cv.byte(1) != kLf) {
    cv.write(kCr);
    cv.write(kLf);
  } else {
    cv.write(c);
  }
}

// An image tag at p that the character chain may take: one that ends.
bool isImageTag(Converter& cv) {
  return cv.text.matches(cv.p + 1, "img ") && !cv.tagsNeverEnd && cv.nextTagEnd.next(cv.text, cv.p) < cv.text.size();
}

// Walks the tag whose '<' stands before `afterLt` as the tag pass does:
// the byte after the '<' unexamined, a lead byte with its trail byte,
// nesting of '<' outside comments. Calls `visit` at each position after the
// first that is not a trail byte. Returns the position of the '>' that ends
// the tag, or text.size() when the text ends first.
template <class Visit>
Pos walkTag(const text::TextView& text, Pos afterLt, Visit visit) {
  if (text.at(afterLt) == 0) return text.size();
  int depth = 1;
  bool inComment = false;
  for (Pos q = afterLt;;) {
    ++q;
    std::uint8_t c = text.at(q);
    if (c == 0) return text.size();
    visit(q);
    if (c == '>' && text.at(q - 1) == '-' && text.at(q - 2) == '-') inComment = false;
    if (c == '>' && !inComment && --depth <= 0) return q;
    if (text::isLeadByte(c)) {
      ++q;
      c = text.at(q);
      if (c == 0) return text.size();
    }
    // The byte tested here is the trail byte when a lead byte came before.
    if (c == '-' && text.at(q - 1) == '-' && text.at(q - 2) == '!' && text.at(q - 3) == '<') inComment = true;
    if (c == '<' && !inComment) ++depth;
  }
}

}  // namespace

Markup markupAt(const text::TextView& text, Pos afterLt) {
  // Setting bit 5 makes an ASCII capital small and leaves the small one; of
  // the bytes that give a small letter so, only its capital does. Four
  // bytes in the text are judged as one word.
  if (afterLt >= 0 && afterLt + 4 <= text.size()) {
    const std::uint8_t* b = text.data() + afterLt;
    std::uint32_t word;
    std::memcpy(&word, b, sizeof word);
    std::uint32_t ruby;
    std::memcpy(&ruby, "ruby", sizeof ruby);
    if ((word | 0x20202020u) == ruby) return Markup::htmlRuby;
    return b[0] == '!' && (b[1] | 0x20) == 'r' && b[2] == '>' ? Markup::parenRuby : Markup::tag;
  }
  if (text.at(afterLt) == '!' && (text.at(afterLt + 1) == 'R' || text.at(afterLt + 1) == 'r') &&
      text.at(afterLt + 2) == '>') {
    return Markup::parenRuby;
  }
  if (matchesIgnoringCase(text, afterLt, "ruby")) return Markup::htmlRuby;
  return Markup::tag;
}

void checkSeparator(Converter& cv, Pos at) {
  if (!cv.settings.resetAtSeparator) return;
  const std::string& sep = cv.settings.separator;
  if (sep.empty() || sep[0] == '\0') return;
  if (cv.text.at(at) != static_cast<std::uint8_t>(sep[0])) return;
  for (std::size_t i = 1; i < sep.size() && sep[i] != '\0' && sep[i] != ' '; ++i) {
    if (cv.text.at(at + static_cast<Pos>(i)) != static_cast<std::uint8_t>(sep[i])) return;
  }
  cv.store.forgetLearned();
}

void passTag(Converter& cv) {
  const text::TextView& text = cv.text;
  const Pos lt = cv.p - 1;
  const Pos end = cv.tagsNeverEnd ? text.size() : walkTag(text, cv.p, [](Pos) {});
  if (end >= text.size()) {
    // A tag that never ends is text, and so is every later one: they would
    // not end either.
    cv.tagsNeverEnd = true;
    cv.p = lt;
    return oneBytePosition(cv);
  }
  if (!cv.settings.dropTags)
    cv.write(std::string_view(reinterpret_cast<const char*>(text.data() + lt), static_cast<std::size_t>(end + 1 - lt)));
  if (cv.settings.resetAtSeparator) walkTag(text, cv.p, [&cv](Pos q) { checkSeparator(cv, q); });
  cv.p = end;
}

namespace {

// The scan, its copy runs ending as kSearch finds their ends, with kUntil
// up to the first position at or after `until`, else to the text's end.
template <RunSearch kSearch, bool kUntil>
void scanWith(Converter& cv, const ScanPlan& plan, Pos until) {
  StopIndex stops(cv.text, cv.stopSearch);
  CharacterIndex characters(cv.text, cv.stopSearch);
  // plainLength is known to be 0 at p: the copy run before it ended there.
  bool judged = false;
  for (;; ++cv.p) {
    const std::uint8_t c = cv.byte();
    if (c == 0) return;
    if constexpr (kUntil) {
      if (cv.p >= until) return;
    }
    if (!judged && plan.plainLength(cv.text, cv.p) != 0 &&
        copyPlainRun<kSearch, kUntil>(cv, plan, stops, characters, judged, until))
      continue;
    judged = false;
    if (cv.settings.resetAtSeparator) checkSeparator(cv, cv.p);
    if (c == '<' && !(cv.settings.annotationGate && isImageTag(cv))) {
      markupPosition(cv);
    } else if (c == '<' || text::isLeadByte(c)) {
      characterPosition(cv, plan);
    } else {
      oneBytePosition(cv);
    }
  }
}

// The heads a scan's plan passes kanji by, from cv's store. The reference
// search runs without them, so that tests compare the scan that uses them
// with one that does not.
const store::BaseHeads* headsFor(const Converter& cv) {
  const bool heads = cv.settings.annotationGate && cv.annotationSearch != findAnnotation;
  return heads ? &cv.store.baseHeads() : nullptr;
}

template <bool kUntil>
void scanUntil(Converter& cv, const ScanPlan& plan, Pos until) {
  if (cv.stopSearch == StopSearch::byCharacter) return scanWith<RunSearch::byCharacter, kUntil>(cv, plan, until);
  if (plan.skips()) return scanWith<RunSearch::skipping, kUntil>(cv, plan, until);
  if (plan.startsServe() && searchesCharacters(cv.stopSearch)) {
    return scanWith<RunSearch::byStarts, kUntil>(cv, plan, until);
  }
  scanWith<RunSearch::byCharacter, kUntil>(cv, plan, until);
}

}  // namespace

void scanText(Converter& cv) {
  const ScanPlan plan(cv.settings, headsFor(cv));
  scanUntil<false>(cv, plan, cv.text.size());
}

struct PartialScan::Plan {
  explicit Plan(const Converter& cv) : plan(cv.settings, headsFor(cv)) {}
  const ScanPlan plan;
};

PartialScan::PartialScan(Converter& cv) : cv_(cv), plan_(std::make_unique<const Plan>(cv)) {}

PartialScan::~PartialScan() = default;

void PartialScan::runUntil(Pos until) { scanUntil<true>(cv_, plan_->plan, until); }

}  // namespace kanaro::convert
