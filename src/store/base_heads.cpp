#include "store/base_heads.h"

namespace kanaro::store {
namespace {

constexpr std::uint32_t kHeadKey = 0x80000000;

}  // namespace

BaseHeads::BaseHeads(std::span<const std::string_view> fixedBases)
    : pairs_((std::size_t{1} << 16) / 64), heads_((std::size_t{1} << kHeadBits) / 64) {
  for (const std::string_view base : fixedBases) {
    if (const std::uint32_t pair = pairOf(base); pair != kNone) set(pairs_, pair);
    if (const std::uint32_t head = headOf(base); head != kNone) set(heads_, head);
  }
  fixedPairs_ = pairs_;
  fixedHeads_ = heads_;
}

std::uint32_t BaseHeads::pairOf(std::string_view base) {
  if (base.size() < 2) return kNone;
  return pairIndex(static_cast<std::uint8_t>(base[0]), static_cast<std::uint8_t>(base[1]));
}

std::uint32_t BaseHeads::headOf(std::string_view base) {
  if (base.size() < 4) return kNone;
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(base[k]); };
  return headIndex(headOf(byte(0), byte(1), byte(2), byte(3)));
}

void BaseHeads::countUp(Bits& bits, std::uint32_t i, std::uint32_t key) {
  if (counts_[key]++ == 0) set(bits, i);
}

void BaseHeads::countDown(Bits& bits, const Bits& fixed, std::uint32_t i, std::uint32_t key) {
  const auto count = counts_.find(key);
  if (--count->second != 0) return;
  counts_.erase(count);
  if (!test(fixed, i)) clear(bits, i);
}

void BaseHeads::push(std::string_view base) {
  const Pushed bits{pairOf(base), headOf(base)};
  if (bits.pair != kNone) countUp(pairs_, bits.pair, bits.pair);
  if (bits.head != kNone) countUp(heads_, bits.head, bits.head | kHeadKey);
  pushed_.push_back(bits);
}

void BaseHeads::pop() {
  const Pushed bits = pushed_.back();
  pushed_.pop_back();
  if (bits.pair != kNone) countDown(pairs_, fixedPairs_, bits.pair, bits.pair);
  if (bits.head != kNone) countDown(heads_, fixedHeads_, bits.head, bits.head | kHeadKey);
}

}  // namespace kanaro::store
