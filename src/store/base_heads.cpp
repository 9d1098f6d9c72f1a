/*
 * Turns the start of a base into at most one bit in each of two bitmaps, and keeps for pushed
 * bases a stack of the bits they turned on, so that pop can undo exactly the last push.
 */
#include "store/base_heads.h"

namespace kanaro::store {
BaseHeads::BaseHeads(std::span<const std::string_view> fixedBases) : pairs_(kPairWords), heads_(kHeadWords) {
  for (const std::string_view base : fixedBases) {
    if (const std::uint32_t pair = pairOf(base); pair != kNone) set(pairs_, pair);
    if (const std::uint32_t head = headOf(base); head != kNone) set(heads_, head);
  }
}

BaseHeads::BaseHeads(std::span<const std::uint64_t> pairBits, std::span<const std::uint64_t> headBits)
    : pairs_(pairBits.begin(), pairBits.end()), heads_(headBits.begin(), headBits.end()) {}

std::uint32_t BaseHeads::pairOf(std::string_view base) {
  if (base.size() < 2) return kNone;
  return pairIndex(static_cast<std::uint8_t>(base[0]), static_cast<std::uint8_t>(base[1]));
}

std::uint32_t BaseHeads::headOf(std::string_view base) {
  if (base.size() < 4) return kNone;
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(base[k]); };
  return headIndex(headOf(byte(0), byte(1), byte(2), byte(3)));
}

std::uint32_t BaseHeads::setNew(Bits& bits, std::uint32_t i) {
  // kNone is tested first, as it would index far beyond the words.
  if (i == kNone || test(bits, i)) return kNone;
  set(bits, i);
  return i;
}

void BaseHeads::push(std::string_view base) {
  // After push("abcd"), push("abxy") finds the pair bit of "ab" set and records kNone for it, so
  // popping "abxy" leaves the bit that "abcd" still needs.
  pushed_.push_back(Pushed{setNew(pairs_, pairOf(base)), setNew(heads_, headOf(base))});
}

void BaseHeads::pop() {
  const Pushed bits = pushed_.back();
  pushed_.pop_back();
  if (bits.pair != kNone) clear(pairs_, bits.pair);
  if (bits.head != kNone) clear(heads_, bits.head);
}

}  // namespace kanaro::store
