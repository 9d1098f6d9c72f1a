// What the indexed bases begin with: their first two bytes, and their first
// four hashed into a bitmap. Asked before the index is walked, it turns away
// most positions of a text, where no base begins, at the cost of one bit.
// The dictionary's bases are set once; learned bases come and go at the
// newest end, as in the ruby table, and each remembers which bits it set
// (those that were clear before it), so that removing the newest base
// leaves exactly the bits there were before it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kanaro::store {

class BaseHeads {
 public:
  // Sets the heads of `fixedBases`, which stay. Only the first four bytes
  // of a base count, so a base may be given by those alone.
  explicit BaseHeads(std::span<const std::string_view> fixedBases = {});

  // The words of the two bitmaps, as pairBits and headBits give them.
  static constexpr std::size_t kPairWords = (std::size_t{1} << 16) / 64;
  static constexpr std::size_t kHeadWords = (std::size_t{1} << 18) / 64;
  // The heads of fixed bases whose bits an earlier BaseHeads gave (a cache
  // keeps them). REQUIRES: kPairWords and kHeadWords words.
  BaseHeads(std::span<const std::uint64_t> pairBits, std::span<const std::uint64_t> headBits);
  // The bits of every base, fixed and learned; of a BaseHeads with no
  // learned base, those of its fixed bases.
  std::span<const std::uint64_t> pairBits() const { return pairs_; }
  std::span<const std::uint64_t> headBits() const { return heads_; }

  // False only when no base of at least two bytes begins with b0 b1.
  bool mayBeginPair(std::uint8_t b0, std::uint8_t b1) const { return test(pairs_, pairIndex(b0, b1)); }
  // False only when no base of at least four bytes begins with the four
  // bytes of `head`, the first in its highest byte.
  bool mayBeginHead(std::uint32_t head) const { return test(heads_, headIndex(head)); }

  // Adds a learned base.
  void push(std::string_view base);
  // Removes the learned base pushed last. REQUIRES: learned() > 0.
  void pop();
  // Learned bases there are.
  std::size_t learned() const { return pushed_.size(); }

  // The four bytes of a head as mayBeginHead takes them.
  static std::uint32_t headOf(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return std::uint32_t{b0} << 24 | std::uint32_t{b1} << 16 | std::uint32_t{b2} << 8 | b3;
  }

 private:
  static constexpr int kHeadBits = 18;
  static_assert(kHeadWords * 64 == std::size_t{1} << kHeadBits);
  using Bits = std::vector<std::uint64_t>;
  // No bit: the base was too short for that kind of head.
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // The bits a learned base set, to be cleared when it goes; kNone for a
  // bit that was set already.
  struct Pushed {
    std::uint32_t pair;
    std::uint32_t head;
  };

  static std::uint32_t pairIndex(std::uint8_t b0, std::uint8_t b1) { return std::uint32_t{b0} << 8 | b1; }
  static std::uint32_t headIndex(std::uint32_t head) { return (head * 0x9E3779B1u) >> (32 - kHeadBits); }
  static bool test(const Bits& bits, std::uint32_t i) { return (bits[i >> 6] >> (i & 63)) & 1; }
  static void set(Bits& bits, std::uint32_t i) { bits[i >> 6] |= std::uint64_t{1} << (i & 63); }
  static void clear(Bits& bits, std::uint32_t i) { bits[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
  static std::uint32_t pairOf(std::string_view base);
  static std::uint32_t headOf(std::string_view base);
  // Sets bit i; gives i when it was clear, else kNone.
  static std::uint32_t setNew(Bits& bits, std::uint32_t i);

  // The bits of all bases.
  Bits pairs_;
  Bits heads_;
  std::vector<Pushed> pushed_;
};

}  // namespace kanaro::store
