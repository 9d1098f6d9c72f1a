#include "store/dictionary_index.h"

#include <algorithm>
#include <bit>

#include "store/base_index.h"

namespace kanaro::store {
namespace {

// Nothing is added to the slots once they are laid out, so they may be
// fuller than those of an index that changes: fewer of them to bring into
// the cache, at a probe more now and then.
constexpr int kLoadPercent = 70;

// How far from its home any key of `slots` lies, plus one: a look-up that
// has probed that many slots has passed every place its key may be.
std::size_t probesOf(std::span<const std::uint64_t> slots) {
  const base_slots::Table table = base_slots::Table::over(slots.data(), slots.size(), slots.size());
  std::size_t most = 1;
  for (std::size_t at = 0; at < slots.size(); ++at) {
    if (slots[at] == 0) continue;
    const std::size_t from = base_slots::home(slots[at] & base_slots::kKeyMask, table.shift);
    most = std::max(most, ((at - from) & table.mask) + 1);
  }
  return most;
}

}  // namespace

DictionaryIndex::DictionaryIndex(std::span<const std::string_view> bases)
    : newest_(static_cast<std::int32_t>(bases.size()) - 1) {
  // Laid out as the index of learned bases lays them out when it is given
  // them in order: the last of a base's entries is its newest.
  BaseIndex laidOut(0, kLoadPercent);
  for (const std::string_view base : bases) laidOut.push(base);
  nodeCount_ = laidOut.nodeCount();
  rootSlot_ = laidOut.rootSlot();
  built_ = std::move(laidOut).takeSlots();
  setTable(built_, probesOf(built_));
}

DictionaryIndex::DictionaryIndex(std::span<const std::uint64_t> slots, const Shape& shape)
    : rootSlot_(shape.rootSlot & ~base_slots::kKeyMask), nodeCount_(shape.nodes), newest_(shape.newest) {
  setTable(slots, shape.probes);
}

void DictionaryIndex::setTable(std::span<const std::uint64_t> slots, std::size_t probes) {
  table_ = base_slots::Table::over(slots.data(), slots.size(), probes);
}

std::int32_t DictionaryIndex::newestWith(std::string_view bytes) const { return base_slots::newestWith(*this, bytes); }

bool DictionaryIndex::fits(std::size_t slotCount, const Shape& shape) {
  return std::has_single_bit(slotCount) && slotCount <= base_slots::kMostSlots && shape.probes >= 1 &&
         shape.probes <= slotCount && shape.nodes >= 1 && shape.nodes <= slotCount + 1 && shape.newest >= -1 &&
         shape.newest < kMostEntries;
}

std::unique_ptr<DictionaryIndex> DictionaryIndex::fromSlots(std::unique_ptr<std::uint64_t[], AreaRelease> slots,
                                                            std::size_t count, const Shape& shape) {
  if (!slots || !fits(count, shape)) return nullptr;
  auto index = std::unique_ptr<DictionaryIndex>(new DictionaryIndex({slots.get(), count}, shape));
  index->read_ = std::move(slots);
  return index;
}

std::unique_ptr<DictionaryIndex> DictionaryIndex::overSlots(std::span<const std::uint64_t> slots, const Shape& shape) {
  if (slots.data() == nullptr || !fits(slots.size(), shape)) return nullptr;
  auto index = std::unique_ptr<DictionaryIndex>(new DictionaryIndex(slots, shape));
  index->elsewhere_ = true;
  return index;
}

}  // namespace kanaro::store
