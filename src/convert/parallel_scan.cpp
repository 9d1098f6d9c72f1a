#include "convert/parallel_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/scan.h"
#include "store/areas.h"
#include "text/side_by_side.h"
#include "text/sjis.h"

namespace kanaro::convert {
namespace {

// What of the scan's state where a position begins lasts beyond it and may
// change what is written or learned later, each part as it stands or, where
// it cannot matter from there on, as it is at the scan's start. The rest of
// Converter is the ruby being read (given up when a position ends) and what
// searches remember of the text or the settings, which tells them nothing
// they would not find again.
struct CarriedState {
  bool inQuote = false;
  Notation currentMarkupSet = Notation::html;
  bool formatApplied = false;
  bool joinedBefore = false;
  Pos elementRubyClose = -1;
  std::optional<Range> elementRubyReading;
  bool tagsNeverEnd = false;
  Pos emphasisClose = -1;
  Pos plainRunFrom = -1;
  Pos plainRunEnd = -1;

  static CarriedState of(const Converter& cv) {
    CarriedState state;
    // Only learning looks at the quotes, and only with this option.
    state.inQuote = cv.settings.noLearningInQuotes && cv.inQuote;
    // Only annotation in markup writes the latest ruby's notation.
    if (cv.settings.htmlRuby) state.currentMarkupSet = cv.currentMarkupSet;
    state.formatApplied = cv.formatApplied;
    state.joinedBefore = cv.joinedBefore;
    // An iteration mark repeats the element's reading at most two bytes
    // after its close.
    if (cv.elementRubyClose >= cv.p - 3) {
      state.elementRubyClose = cv.elementRubyClose;
      state.elementRubyReading = cv.elementRubyReading;
    }
    state.tagsNeverEnd = cv.tagsNeverEnd;
    // The plain-text notation's emphasis ends at its close, and its run of
    // plain kanji at its end, both ahead.
    if (cv.aozora.emphasisClose >= cv.p) state.emphasisClose = cv.aozora.emphasisClose;
    if (cv.aozora.plainRunEnd > cv.p) {
      state.plainRunFrom = cv.aozora.plainRunFrom;
      state.plainRunEnd = cv.aozora.plainRunEnd;
    }
    return state;
  }
  void applyTo(Converter& cv) const {
    cv.inQuote = inQuote;
    cv.currentMarkupSet = currentMarkupSet;
    cv.formatApplied = formatApplied;
    cv.joinedBefore = joinedBefore;
    cv.elementRubyClose = elementRubyClose;
    cv.elementRubyReading = elementRubyReading;
    cv.tagsNeverEnd = tagsNeverEnd;
    cv.aozora.emphasisClose = emphasisClose;
    cv.aozora.plainRunFrom = plainRunFrom;
    cv.aozora.plainRunEnd = plainRunEnd;
  }
  bool operator==(const CarriedState&) const = default;
};

class DiscardSink : public text::ByteSink {
 public:
  bool write(const std::uint8_t*, std::size_t) override { return true; }
};

using Block = std::unique_ptr<std::uint8_t[], store::AreaRelease>;
constexpr std::size_t kBlock = std::size_t{2} << 20;

// The blocks the parts keep their outputs in: from the areas' memory, or
// given back by a part whose output was written, whose pages need not be
// cleared again. Shared by the parts' threads.
class BlockPool {
 public:
  explicit BlockPool(store::AreaSource* areas) : areas_(areas) {}
  Block take() {
    {
      const std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        Block block = std::move(spare_.back());
        spare_.pop_back();
        return block;
      }
    }
    return store::zeroedArea<std::uint8_t>(kBlock, areas_);
  }
  void giveBack(std::vector<Block>& blocks) {
    const std::lock_guard lock(mutex_);
    for (Block& block : blocks) spare_.push_back(std::move(block));
    blocks.clear();
  }
  // Lets go of the blocks given back, once no part is left to take them.
  void dropSpare() {
    const std::lock_guard lock(mutex_);
    spare_.clear();
  }

 private:
  store::AreaSource* areas_;
  std::mutex mutex_;
  std::vector<Block> spare_;
};

// Keeps a part's output in blocks, so that no byte is moved again as it
// grows.
class BlockSink : public text::ByteSink {
 public:
  explicit BlockSink(BlockPool& pool) : pool_(pool) {}
  bool write(const std::uint8_t* data, std::size_t length) override {
    while (length != 0) {
      if (blocks_.empty() || used_ == kBlock) {
        blocks_.push_back(pool_.take());
        used_ = 0;
      }
      const std::size_t n = std::min(length, kBlock - used_);
      std::memcpy(blocks_.back().get() + used_, data, n);
      used_ += n;
      data += n;
      length -= n;
    }
    return true;
  }
  // Writes what it holds to `out`, as it stands, and gives its blocks back.
  void writeTo(text::Output& out) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      out.writeThrough(blocks_[i].get(), i + 1 < blocks_.size() ? kBlock : used_);
    }
    pool_.giveBack(blocks_);
  }

 private:
  BlockPool& pool_;
  std::vector<Block> blocks_;
  std::size_t used_ = 0;
};

// What a part's scan did: the first pass's with automatic annotation off,
// or the second's.
struct PartScanned {
  std::unique_ptr<store::RubyStore> store;
  std::unique_ptr<BlockSink> output;
  Pos end = 0;
  CarriedState state;
  // The entries the store began with.
  std::int32_t before = 0;
};

// The first position at or after `from` that follows a line feed which is
// a character of its own (the byte before it no lead byte), the text's
// size when there is none.
Pos lineStartFrom(const text::TextView& text, Pos from) {
  const Pos size = text.size();
  for (Pos at = std::max<Pos>(from, 1); at < size;) {
    const void* found = std::memchr(text.data() + at - 1, '\n', static_cast<std::size_t>(size - at));
    if (found == nullptr) return size;
    const Pos lf = static_cast<const std::uint8_t*>(found) - text.data();
    if (lf == 0 || !text::isLeadByte(text.data()[lf - 1])) return lf + 1;
    at = lf + 2;
  }
  return size;
}

std::string_view stringOf(const store::RubyStore& store, store::PoolOffset offset) {
  return store.pool().stringAt(offset);
}

void learnEntry(const store::RubyStore& from, std::int32_t i, store::RubyStore& to) {
  const store::RubyEntry& entry = from.entry(i);
  const std::string_view base = stringOf(from, entry.base);
  const std::string_view reading = stringOf(from, entry.reading);
  to.beginEntry();
  to.captureBytes(reinterpret_cast<const std::uint8_t*>(base.data()), base.size());
  to.endBase();
  to.captureBytes(reinterpret_cast<const std::uint8_t*>(reading.data()), reading.size());
  to.endReading();
  to.keepEntry();
}

// Learns all the entries of `from` into `to`, as the scan learned them.
// Reads `from` only, so that parts may read it side by side.
void learnEntries(const store::RubyStore& from, store::RubyStore& to) {
  for (std::int32_t i = 0; i <= from.newest(); ++i) learnEntry(from, i, to);
}

// A set of bases, open addressing over their views.
class BaseSet {
 public:
  explicit BaseSet(std::size_t most) : slots_(std::bit_ceil(std::max<std::size_t>(most * 2, 16))) {}
  // Adds `base`; false when it was there.
  bool insert(std::string_view base) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(base)&mask;; at = (at + 1) & mask) {
      if (slots_[at].data() == nullptr) {
        slots_[at] = base;
        return true;
      }
      if (slots_[at] == base) return false;
    }
  }

 private:
  std::vector<std::string_view> slots_;
};

// Learns into `to` what the pairs of `learned` (each store's entries in
// turn) leave automatic annotation: of each base, only its newest entry,
// in the order of those entries. The newest entry that matches is then
// the same pair, as the bases of older ones match with it; the pool then
// stands where it would after them all, so that it fills as it would.
void learnNewest(std::span<const PartScanned> learned, store::RubyStore& to) {
  std::size_t total = 0;
  std::size_t bytes = 0;
  for (const PartScanned& part : learned) {
    total += static_cast<std::size_t>(part.store->newest() + 1);
    bytes += part.store->pool().position();
  }
  BaseSet seen(total);
  std::vector<std::vector<bool>> newest(learned.size());
  for (std::size_t k = learned.size(); k-- > 0;) {
    const store::RubyStore& from = *learned[k].store;
    newest[k].resize(static_cast<std::size_t>(from.newest() + 1));
    for (std::int32_t i = from.newest(); i >= 0; --i) {
      newest[k][static_cast<std::size_t>(i)] = seen.insert(stringOf(from, from.entry(i).base));
    }
  }
  for (std::size_t k = 0; k < learned.size(); ++k) {
    for (std::int32_t i = 0; i <= learned[k].store->newest(); ++i) {
      if (newest[k][static_cast<std::size_t>(i)]) learnEntry(*learned[k].store, i, to);
    }
  }
  to.pool().setPosition(bytes);
}

// Scans from `from`, in the state `state` and with what the pairs that
// `learned` hold leave automatic annotation (see learnNewest), until
// `until`. The first pass (`learnOnly`) turns automatic annotation off and
// keeps no output.
PartScanned scanPart(const Converter& cv, Pos from, const CarriedState& state, std::span<const PartScanned> learned,
                     Pos until, bool learnOnly, BlockPool& pool) {
  PartScanned part;
  part.store = std::make_unique<store::RubyStore>();
  learnNewest(learned, *part.store);
  part.before = part.store->newest() + 1;
  ConverterSettings settings = cv.settings;
  if (learnOnly) settings.annotationGate = 0;
  DiscardSink discard;
  if (!learnOnly) part.output = std::make_unique<BlockSink>(pool);
  {
    text::Output out(learnOnly ? static_cast<text::ByteSink&>(discard) : *part.output);
    Converter scan(settings, *part.store, cv.text, out);
    scan.annotationSearch = cv.annotationSearch;
    scan.stopSearch = cv.stopSearch;
    state.applyTo(scan);
    scan.p = from;
    PartialScan(scan).runUntil(until);
    out.flush();
    part.end = scan.p;
    part.state = CarriedState::of(scan);
  }
  return part;
}

// Whether a part ended at `until` with nothing half learned and the store
// not full.
bool endsWhole(const PartScanned& part, Pos until) {
  return part.end == until && !part.store->building() && !part.store->overflowed();
}

// Whether the second pass's part ended as the first pass's part over the
// same text did, having learned the same pairs.
bool agrees(const PartScanned& part, const PartScanned& first) {
  const store::RubyStore& learned = *first.store;
  if (part.end != first.end || part.state != first.state || part.store->newest() != part.before + learned.newest()) {
    return false;
  }
  for (std::int32_t i = 0; i <= learned.newest(); ++i) {
    if (part.store->base(part.before + i) != learned.base(i) ||
        part.store->reading(part.before + i) != learned.reading(i)) {
      return false;
    }
  }
  return true;
}

bool servesRun(const Converter& cv, const PartsOfScan& how) {
  const ConverterSettings& s = cv.settings;
  return s.annotationGate && !s.resetAtSeparator && cv.p == 0 && cv.store.newest() == -1 &&
         !cv.store.dictionaryLast() && !cv.store.building() && how.leastPart > 0 &&
         cv.text.size() / how.leastPart >= 2 && cv.text.size() <= how.mostText;
}

}  // namespace

std::size_t scanInParts(Converter& cv, const PartsOfScan& how) {
  if (!servesRun(cv, how)) return 0;
  const unsigned threads = how.threads != 0 ? how.threads : std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const auto parts = static_cast<std::size_t>(std::min<Pos>(threads, cv.text.size() / how.leastPart));
  const Pos size = cv.text.size();
  // Each part begins at a line start, the first at the text's.
  std::vector<Pos> starts{0};
  for (std::size_t k = 1; k < parts; ++k) {
    const Pos at = lineStartFrom(cv.text, static_cast<Pos>(static_cast<std::uint64_t>(size) * k / parts));
    if (at > starts.back() && at < size) starts.push_back(at);
  }
  if (starts.size() < 2) return 0;
  const std::size_t count = starts.size();
  const auto until = [&](std::size_t k) { return k + 1 < count ? starts[k + 1] : size; };

  // The first pass, each part from the state a scan begins with. Memory
  // that runs out for the parts leaves the run to the one scan, before
  // anything was written.
  BlockPool pool(how.areas);
  std::vector<PartScanned> first(count);
  try {
    text::runSideBySide(count, static_cast<unsigned>(count), [&](std::size_t k) {
      first[k] = scanPart(cv, starts[k], CarriedState{}, {}, until(k), true, pool);
    });
  } catch (const std::bad_alloc&) { return 0; }
  // A part can begin where the first pass ended each part before it whole.
  std::size_t begun = 1;
  while (begun < count && endsWhole(first[begun - 1], until(begun - 1))) ++begun;
  // A text whose pairs fill the table is left to the one scan, which
  // reports it.
  std::size_t pairs = 0;
  for (const PartScanned& part : first) pairs += static_cast<std::size_t>(part.store->newest() + 1);
  if (pairs + 1 >= static_cast<std::size_t>(store::RubyStore::kLastSlot)) return 0;

  // The second, each part from the state and with the pairs the first pass
  // had where it begins; beside it, when every part begins, the store of
  // the pairs every part but the last learned, which the scan has when the
  // parts before the last all agree.
  //
  // Part 0 began where the scan does. A part that began in the scan's
  // state with its pairs, and ended as the first pass did, learning the
  // same pairs, ended in the state and with the pairs the next part began
  // with: it wrote what the scan writes, and its output is written as soon
  // as it and every part before it have ended so, while the parts after it
  // go on. The first part that does not agree, or the last part, is left
  // for after the pass.
  std::vector<PartScanned> second(begun);
  std::unique_ptr<store::RubyStore> beforeLast;
  std::mutex writing;
  std::vector<bool> ended(begun, false);
  std::size_t written = 0;
  std::exception_ptr writeFailure;
  const auto writeWhatAgrees = [&](std::size_t k) {
    const std::lock_guard lock(writing);
    ended[k] = true;
    while (!writeFailure && written + 1 < begun && ended[written] && endsWhole(second[written], until(written)) &&
           agrees(second[written], first[written])) {
      try {
        second[written].output->writeTo(cv.out);
      } catch (...) {
        writeFailure = std::current_exception();
        return;
      }
      ++written;
    }
  };
  bool ranOut = false;
  try {
    if (begun == count) beforeLast = std::make_unique<store::RubyStore>();
    text::runSideBySide(begun + 1, static_cast<unsigned>(begun + 1), [&](std::size_t k) {
      if (k == begun) {
        for (std::size_t i = 0; beforeLast && i + 1 < count; ++i) learnEntries(*first[i].store, *beforeLast);
        return;
      }
      const CarriedState state = k == 0 ? CarriedState{} : first[k - 1].state;
      second[k] = scanPart(cv, starts[k], state, std::span(first).first(k), until(k), false, pool);
      writeWhatAgrees(k);
    });
  } catch (const std::bad_alloc&) { ranOut = true; }
  // A write that failed part way through leaves the output cut off there,
  // as a write of the one scan would.
  if (writeFailure) std::rethrow_exception(writeFailure);
  const std::size_t taken = written;

  // The run's store is given the pairs of the parts written.
  const auto learnWritten = [&] {
    for (std::size_t k = 0; k < taken; ++k) learnEntries(*first[k].store, cv.store);
  };
  // Lets go of the second pass's memory.
  const auto letGoOfSecond = [&] {
    second.clear();
    beforeLast.reset();
    pool.dropSpare();
  };
  // The scan goes on from `at` in `state` to the text's end, once the
  // parts' memory is given back.
  const auto goOnFrom = [&](const CarriedState& state, Pos at) {
    state.applyTo(cv);
    cv.p = at;
    if (cv.p >= size) return;
    letGoOfSecond();
    first.clear();
    PartialScan(cv).runUntil(size);
  };
  // The scan goes on from the end of the parts written, with their pairs;
  // the second pass's memory goes first, as memory may have run out.
  const auto goOnAfterWritten = [&] {
    letGoOfSecond();
    learnWritten();
    goOnFrom(first[taken - 1].state, starts[taken]);
    return taken;
  };
  // Memory that ran out for a part: nothing written leaves the run to the
  // one scan, else the scan goes on after what was.
  if (ranOut) return taken == 0 ? 0 : goOnAfterWritten();

  // The part after those written wrote what the scan writes up to where it
  // ended: it is taken too, and the scan goes on from there with the pairs
  // learned up to there. Unless that part's table or pool filled: what the
  // scan's did then is left to the scan, from after the parts written.
  const PartScanned& last = second[taken];
  std::size_t learnedBefore = 0;
  for (std::size_t k = 0; k < taken; ++k) learnedBefore += static_cast<std::size_t>(first[k].store->newest() + 1);
  const auto ownPairs = static_cast<std::size_t>(last.store->newest() + 1 - last.before);
  if (last.store->building() || last.store->overflowed() ||
      learnedBefore + ownPairs + 1 >= static_cast<std::size_t>(store::RubyStore::kLastSlot)) {
    return taken == 0 ? 0 : goOnAfterWritten();
  }
  last.output->writeTo(cv.out);
  if (beforeLast && taken + 1 == count) {
    cv.store = std::move(*beforeLast);
  } else {
    learnWritten();
  }
  for (std::int32_t i = last.before; i <= last.store->newest(); ++i) learnEntry(*last.store, i, cv.store);
  goOnFrom(last.state, last.end);
  return taken + 1;
}

}  // namespace kanaro::convert
