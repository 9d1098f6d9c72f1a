#include "store/dictionary_index.h"

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace kanaro::store {

DictionaryIndex::DictionaryIndex(std::span<const std::string_view> bases)
    : built_(1),
      newest_(static_cast<std::int32_t>(bases.size()) - 1),
      depth1_(std::size_t{1} << 8, kNoNode),
      depth2_(zeroedArea<Node>(std::size_t{1} << 16, nullptr)) {
  layOut(bases);
  nodes_ = built_;
  fillDirectTables();
}

// The trie is laid out from the top down: the entries that share a node's
// bytes are split by their next byte, those whose base ends there first,
// the rest by rising byte, each part keeping the entries' order, so that
// the last of those that end at a node is its newest. A node's children
// are made side by side when it is split; a node's whole subtree is laid
// out before its next sibling's, so that the nodes below a node follow it
// closely.
void DictionaryIndex::layOut(std::span<const std::string_view> bases) {
  const auto count = static_cast<std::uint32_t>(bases.size());
  // Each base has a node for every byte after the part it shares with
  // another; their sum is not known before, but at most all their bytes.
  std::size_t bytes = 0;
  for (const std::string_view base : bases) bytes += base.size();
  built_.reserve(std::min<std::size_t>(bytes + 1, std::size_t{1} << 20));

  std::vector<std::uint32_t> entries(count);
  for (std::uint32_t i = 0; i < count; ++i) entries[i] = i;
  std::vector<std::uint32_t> scratch(count);
  // What a base has at `depth`: 0 where it ends, else its byte plus one;
  // kept beside each entry while its node is split.
  const auto keyOf = [&](std::uint32_t entry, std::size_t depth) -> std::uint16_t {
    const std::string_view base = bases[entry];
    return static_cast<std::uint16_t>(depth < base.size() ? static_cast<std::uint8_t>(base[depth]) + 1u : 0u);
  };
  std::vector<std::uint16_t> keys(count);
  std::vector<std::uint16_t> scratchKeys(count);

  // A node still to be split: entries[low, high) all begin with its
  // `depth` bytes. Taken last in, first out; the list holds pending
  // siblings only, so a very long base needs no deep stack.
  struct Pending {
    Node node;
    std::uint32_t low;
    std::uint32_t high;
    std::size_t depth;
  };
  std::vector<Pending> pending;
  if (count > 0) pending.push_back({kRoot, 0, count, 0});
  std::vector<Pending> children;
  std::array<std::uint32_t, 258> starts;
  while (!pending.empty()) {
    const Pending at = pending.back();
    pending.pop_back();
    // One base: the rest of it is a chain of nodes of one child each.
    if (at.high - at.low == 1) {
      const std::string_view base = bases[entries[at.low]];
      Node node = at.node;
      for (std::size_t depth = at.depth; depth < base.size(); ++depth) {
        const auto next = static_cast<Node>(built_.size());
        Record record;
        record.setByte(static_cast<std::uint8_t>(base[depth]));
        built_.push_back(record);
        built_[node].setChildren(next, 1);
        node = next;
      }
      built_[node].setNewest(static_cast<std::int32_t>(entries[at.low]));
      continue;
    }
    // Split by the key, keeping the order: a few entries by insertion, many
    // by counting. Each entry's key is read from its base once.
    std::uint32_t* part = entries.data() + at.low;
    std::uint16_t* partKeys = keys.data() + at.low;
    const std::uint32_t size = at.high - at.low;
    for (std::uint32_t k = 0; k < size; ++k) partKeys[k] = keyOf(part[k], at.depth);
    if (size <= 32) {
      for (std::uint32_t k = 1; k < size; ++k) {
        const std::uint32_t entry = part[k];
        const std::uint16_t key = partKeys[k];
        std::uint32_t j = k;
        for (; j > 0 && partKeys[j - 1] > key; --j) {
          part[j] = part[j - 1];
          partKeys[j] = partKeys[j - 1];
        }
        part[j] = entry;
        partKeys[j] = key;
      }
    } else {
      starts.fill(0);
      for (std::uint32_t k = 0; k < size; ++k) ++starts[partKeys[k] + 1u];
      for (std::size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
      for (std::uint32_t k = 0; k < size; ++k) {
        const std::uint32_t to = starts[partKeys[k]]++;
        scratch[to] = part[k];
        scratchKeys[to] = partKeys[k];
      }
      std::copy(scratch.begin(), scratch.begin() + size, part);
      std::copy(scratchKeys.begin(), scratchKeys.begin() + size, partKeys);
    }
    std::uint32_t i = at.low;
    // Bases of exactly `depth` bytes come first; the last is the newest.
    for (; i < at.high && keys[i] == 0; ++i) built_[at.node].setNewest(static_cast<std::int32_t>(entries[i]));
    children.clear();
    while (i < at.high) {
      const std::uint16_t key = keys[i];
      const std::uint32_t low = i;
      while (i < at.high && keys[i] == key) ++i;
      const auto node = static_cast<Node>(built_.size());
      Record record;
      record.setByte(static_cast<std::uint8_t>(key - 1));
      built_.push_back(record);
      children.push_back(Pending{node, low, i, at.depth + 1});
    }
    if (children.empty()) continue;
    built_[at.node].setChildren(children.front().node, static_cast<std::uint32_t>(children.size()));
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

namespace {

// The checks of recordsWellFormed for `records`, the nodes from `from` to
// `end` of `count`, one at a time, without branches: the nodes are many and
// nearly always right. Entry numbers are compared one up, -1 (none) as 0,
// in unsigned values that cannot overflow. Gives whether one was wrong;
// adds their children.
bool wrongOneByOne(const DictionaryIndex::Record* records, std::uint32_t from, std::uint32_t end, std::uint32_t count,
                   std::uint32_t entryLimit, std::uint64_t& children) {
  bool wrong = false;
  for (std::uint32_t at = from; at < end; ++at) {
    const DictionaryIndex::Record& record = records[at - from];
    const std::uint32_t childCount = record.childCount();
    // The children lie from at + 1 to the last node. Counted from at + 1,
    // a first child at or before the node wraps to more than any count.
    const std::uint64_t fromNext = static_cast<std::uint32_t>(record.firstChild() - at - 1U);
    const bool badChildren = fromNext + childCount > count - at - 1U;
    const bool badEntry = (record.leads >> 8) > entryLimit;
    wrong |= badEntry | (childCount > 256) | ((childCount != 0) & badChildren);
    children += childCount;
  }
  return wrong;
}

#if defined(__SSE2__)
// The same four records at a time, where the machine lays them out
// little-endian: their words of each kind are gathered into a register.
// `records` are those from `from` to `end`; gives how many were checked.
bool wrongFourByFour(const DictionaryIndex::Record* records, std::uint32_t from, std::uint32_t end, std::uint32_t count,
                     std::uint32_t entryLimit, std::uint64_t& children, std::uint32_t& checked) {
  // Unsigned comparisons, as signed ones of the values with the top bit flipped.
  const __m128i top = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const auto above = [&](__m128i a, __m128i b) {
    return _mm_cmpgt_epi32(_mm_xor_si128(a, top), _mm_xor_si128(b, top));
  };
  const __m128i one = _mm_set1_epi32(1);
  const __m128i four = _mm_set1_epi32(4);
  const __m128i counts = _mm_set1_epi32(static_cast<int>(count));
  const __m128i limit = _mm_set1_epi32(static_cast<int>(entryLimit));
  const __m128i firstBits = _mm_set1_epi32((1 << DictionaryIndex::Record::kCountShift) - 1);
  const __m128i most = _mm_set1_epi32(256);
  const __m128i zero = _mm_setzero_si128();
  __m128i at = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(from)), _mm_setr_epi32(0, 1, 2, 3));
  __m128i wrong = zero;
  __m128i sum = zero;
  std::uint32_t next = 0;
  for (; end - from - next >= 4; next += 4) {
    // Two records a register: children0 leads0 children1 leads1.
    const auto* words = reinterpret_cast<const float*>(records + next);
    const __m128 a = _mm_loadu_ps(words);
    const __m128 b = _mm_loadu_ps(words + 4);
    const __m128i children = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i leads = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i childCount = _mm_srli_epi32(children, DictionaryIndex::Record::kCountShift);
    const __m128i first = _mm_and_si128(children, firstBits);
    // The nodes from at + 1 to the last, and where the first child lies
    // among them: a first child at or before the node wraps beyond them.
    const __m128i after = _mm_add_epi32(at, one);
    const __m128i room = _mm_sub_epi32(counts, after);
    const __m128i fromNext = _mm_sub_epi32(first, after);
    const __m128i badChildren = _mm_or_si128(above(fromNext, room), above(childCount, _mm_sub_epi32(room, fromNext)));
    const __m128i hasChildren = _mm_xor_si128(_mm_cmpeq_epi32(childCount, zero), _mm_set1_epi32(-1));
    wrong = _mm_or_si128(wrong, _mm_and_si128(hasChildren, badChildren));
    wrong = _mm_or_si128(wrong, above(_mm_srli_epi32(leads, 8), limit));
    wrong = _mm_or_si128(wrong, above(childCount, most));
    // Counts above 256 are wrong anyway; right ones add up to less than 32
    // bits in a lane for as many nodes as an index can have.
    sum = _mm_add_epi32(sum, childCount);
    at = _mm_add_epi32(at, four);
  }
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  children += std::uint64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
  checked = next;
  return _mm_movemask_epi8(wrong) != 0;
}
#endif

}  // namespace

DictionaryIndex::RecordsCheck::RecordsCheck(std::size_t count, std::int32_t newest, bool oneByOne)
    : count_(count), entryLimit_(static_cast<std::uint32_t>(newest) + 1U), oneByOne_(oneByOne) {
  wrong_ = count == 0 || count > kMostNodes || newest < -1 || newest >= kMostEntries;
}

void DictionaryIndex::RecordsCheck::add(std::span<const Record> part) {
  if (wrong_ || part.size() > count_ - checked_) {
    wrong_ = true;
    return;
  }
  const auto from = static_cast<std::uint32_t>(checked_);
  const auto end = static_cast<std::uint32_t>(checked_ + part.size());
  const auto count = static_cast<std::uint32_t>(count_);
  if (from == 0 && !part.empty()) wrong_ |= part[kRoot].byte() != 0;
  std::uint32_t done = 0;
#if defined(__SSE2__)
  if (std::endian::native == std::endian::little && !oneByOne_) {
    wrong_ |= wrongFourByFour(part.data(), from, end, count, entryLimit_, children_, done);
  }
#endif
  wrong_ |= wrongOneByOne(part.data() + done, from + done, end, count, entryLimit_, children_);
  checked_ = end;
}

bool DictionaryIndex::RecordsCheck::wellFormed() const {
  return !wrong_ && checked_ == count_ && children_ == count_ - 1;
}

bool DictionaryIndex::recordsWellFormed(std::span<const Record> records, std::int32_t newest, bool oneByOne) {
  RecordsCheck check(records.size(), newest, oneByOne);
  check.add(records);
  return check.wellFormed();
}

DictionaryIndex::DictionaryIndex(std::span<const Record> nodes, std::int32_t newest)
    : nodes_(nodes),
      newest_(newest),
      depth1_(std::size_t{1} << 8, kNoNode),
      depth2_(zeroedArea<Node>(std::size_t{1} << 16, nullptr)) {
  fillDirectTables();
}

std::unique_ptr<DictionaryIndex> DictionaryIndex::fromRecords(std::unique_ptr<Record[], AreaRelease> records,
                                                              std::size_t size, std::int32_t newest) {
  const std::span<const Record> nodes(records.get(), size);
  if (!recordsWellFormed(nodes, newest)) return nullptr;
  auto index = std::unique_ptr<DictionaryIndex>(new DictionaryIndex(nodes, newest));
  index->read_ = std::move(records);
  return index;
}

std::unique_ptr<DictionaryIndex> DictionaryIndex::fromHeldRecords(std::span<const Record> records, std::int32_t newest,
                                                                  std::shared_ptr<const void> holder,
                                                                  const RecordsCheck& check) {
  if (!check.wellFormed() || !check.covers(records.size(), newest)) return nullptr;
  auto index = std::unique_ptr<DictionaryIndex>(new DictionaryIndex(records, newest));
  index->holder_ = std::move(holder);
  return index;
}

// The nodes may lie in a file that changes under the run: the ranges are
// kept within them as they are read.
void DictionaryIndex::fillDirectTables() {
  const auto endOf = [&](const Record& record) {
    return static_cast<Node>(
        std::min<std::uint64_t>(std::uint64_t{record.firstChild()} + record.childCount(), nodes_.size()));
  };
  const Record& root = nodes_[kRoot];
  for (Node one = root.firstChild(), end = endOf(root); one < end; ++one) {
    const Record& record = nodes_[one];
    const std::uint8_t first = record.byte();
    depth1_[first] = one;
    for (Node two = record.firstChild(), below = endOf(record); two < below; ++two) {
      depth2_[(std::size_t{first} << 8) | nodes_[two].byte()] = two + 1;
    }
  }
}

}  // namespace kanaro::store
