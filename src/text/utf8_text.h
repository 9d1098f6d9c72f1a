// UTF-8 text for a conversion that works on code page 932 bytes. A
// character that has a code page 932 code is given that code; every other
// piece of the text (a character without a code, a character of the
// user-defined area, a piece of bytes that is not UTF-8) is carried as
// codes of the user-defined area (lead bytes 0xF0-0xF9), which the
// conversion rules take for kanji, and is given back exactly as it was on
// the way out. One Utf8Text serves one run: the text, the dictionary and
// the list file share its carried pieces, so a piece has one form in all.
//
// Carried codes: the first 1,504 pieces take one code each (lead bytes
// 0xF0-0xF7); later ones take a start code (lead byte 0xF9) and one or two
// continuation codes (lead byte 0xF8): trail bytes 0x40-0x7E of the start
// code begin two-code forms, 0x80-0xFC three-code forms. A start or
// continuation code never stands alone, so no form is found inside another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/output.h"

namespace kanaro::text {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Appends the UTF-8 form of the code point c (at most 0x10FFFF) to `out`.
// Example: U+6F22 appends E6 BC A2 (漢).
void appendUtf8(char32_t c, std::string& out);

// True when `bytes` are UTF-8 throughout.
bool isUtf8(std::string_view bytes);

// The Unicode character of a code page 932 code, or 0 when it has none
// (and for the user-defined area). A code below 0x100 is one byte.
// Example: unicodeOf(0x8ABF) is U+6F22 (漢); unicodeOf(0x41) is U+0041.
char32_t unicodeOf(std::uint16_t code);

// Where Utf8Text::input() writes a text it cut into chunks: one block of
// the exact size, filled once. The caller's system may give memory that
// faults in fewer pages than the heap's.
class Utf8InputMemory {
 public:
  virtual ~Utf8InputMemory() = default;
  // A block of `size` bytes, or null for the heap.
  virtual char* allocate(std::size_t size) = 0;
  // Gives back a block allocate gave.
  virtual void release(char* block, std::size_t size) noexcept = 0;
  // input() reads these bytes of the UTF-8 text no more (a chunk it has
  // written); whoever holds the text may give back their memory.
  virtual void read(const char* utf8, std::size_t size) noexcept {
    (void)utf8;
    (void)size;
  }
};

// Frees an input's bytes where they came from.
struct Utf8InputRelease {
  Utf8InputMemory* memory = nullptr;  // null: new[]
  std::size_t size = 0;
  void operator()(char* block) const noexcept {
    if (memory) {
      memory->release(block, size);
    } else {
      delete[] block;
    }
  }
};

class Utf8Text {
 public:
  // The loops the conversions use: the fastest the machine has, or the
  // plain ones every machine has (which tests compare them with).
  enum class Loops { fastest, plain };
  explicit Utf8Text(Loops loops = Loops::fastest);

  // Appends the code page 932 form of `utf8` to `out`; zero bytes stay.
  // Example: "漢𠮷" gives "\x8A\xBF\xF0\x40" when 𠮷 is the first carried piece.
  void toCp932(std::string_view utf8, std::string& out);
  std::string toCp932(std::string_view utf8);

  // How input() cuts a large text into chunks that are converted side by
  // side: chunks of about `chunkBytes` (0: chosen by the text's size) on up
  // to `threads` threads (0: as many as the machine has, at most 8). A
  // text of one chunk is converted on the calling thread.
  struct Split {
    std::size_t chunkBytes = 0;
    unsigned threads = 0;
  };

  using InputMemory = Utf8InputMemory;

  // An input text: its bytes up to the first zero byte, without a leading
  // byte-order mark, in code page 932 form (which holds no zero byte). The carried pieces are
  // numbered in the order they come in the text, however it was cut.
  // With `memory`, the bytes of a text cut into chunks come from it and
  // must not outlive it.
  struct Input {
    std::string_view cp932() const { return {bytes.get(), size}; }
    std::unique_ptr<char[], Utf8InputRelease> bytes;
    std::size_t size = 0;
    bool byteOrderMark = false;
  };
  Input input(std::string_view utf8) { return input(utf8, Split{}); }
  Input input(std::string_view utf8, const Split& split, InputMemory* memory = nullptr);

  // Appends the UTF-8 form of the code page 932 bytes `cp932` to `out` and
  // returns how many bytes it used: all of them when `final`, else all but
  // a character whose codes have not all come yet. Carried codes give back
  // their piece. A code with no character (which only rules can make, never
  // a text this object converted) gives U+FFFD, a lone carried code whose
  // piece is unknown its private-use character U+E000-U+E757.
  std::size_t toUtf8(std::string_view cp932, std::string& out, bool final) const;
  std::string toUtf8(std::string_view cp932) const;

  // The same into `out`, which has room for utf8Room(cp932.size()) bytes.
  struct Converted {
    std::size_t used;
    std::size_t written;
  };
  Converted toUtf8(std::string_view cp932, char* out, bool final) const;
  static constexpr std::size_t utf8Room(std::size_t cp932Bytes) { return 3 * cp932Bytes + 8; }

  // The plain loops both directions had first, one character at a time:
  // the reference the faster paths above are compared with in tests.
  void toCp932Reference(std::string_view utf8, std::string& out);
  std::size_t toUtf8Reference(std::string_view cp932, std::string& out, bool final) const;

  // How many distinct pieces are carried.
  std::size_t carriedCount() const { return pieces_.size(); }

 private:
  struct Chunk;
  std::uint32_t number(std::uint32_t key);
  void carry(std::uint32_t key, std::string& out);

  // The slow paths: a piece that is not a plain character with a code.
  std::size_t carryPiece(const std::uint8_t* s, std::size_t size, std::string& out);
  Converted decodeRest(const std::uint8_t* s, std::size_t size, char* out, bool final) const;

  template <class Out, class Piece>
  std::size_t convertRun(const std::uint8_t* s, std::size_t i, std::size_t end, bool stopAtZero, Out& out,
                         Piece&& piece) const;
  Input inputInChunks(const std::uint8_t* s, std::size_t size, std::size_t chunkBytes, unsigned threads,
                      InputMemory* memory);

  std::vector<std::uint16_t> codes_;  // BMP character -> its code, 0 when none
  // The UTF-8 form of each code with a character: two-byte codes by their
  // code, one-byte codes (ASCII, half-width katakana) by their byte. Low
  // half of `lengths` the UTF-8 bytes, high half the code's; 0 for none
  // (and for the user-defined area).
  struct Form {
    char bytes[3];
    std::uint8_t lengths;
  };
  std::vector<Form> forms_;
  std::unordered_map<std::uint32_t, std::uint32_t> ids_;  // piece -> its number
  std::vector<std::uint32_t> pieces_;                     // number -> piece
  bool vectors_;                                          // vector loops where they pay
};

// Passes on to `next` the UTF-8 form of the code page 932 bytes written to
// it. finish() converts what an unfinished character left over; it is
// false once any write to `next` has failed. With `behind`, the bytes are
// converted and passed on by a thread of the sink's own while the writer
// goes on: `next` is then written from that thread, and `text` must not
// change until finish() has returned. (Where no thread can be started,
// the sink converts as it is written to.)
class Utf8Sink : public ByteSink {
 public:
  Utf8Sink(ByteSink& next, const Utf8Text& text, bool behind = false);
  ~Utf8Sink() override;
  Utf8Sink(const Utf8Sink&) = delete;
  Utf8Sink& operator=(const Utf8Sink&) = delete;
  bool write(const std::uint8_t* data, std::size_t length) override;
  bool finish();

 private:
  struct Behind;
  bool convert(const std::uint8_t* data, std::size_t length);
  // Converts and passes on; keeps what an unfinished character left over.
  bool pass(const std::uint8_t* data, std::size_t length, bool final);
  bool stopBehind();

  static constexpr std::size_t kSlice = std::size_t{1} << 16;
  ByteSink& next_;
  const Utf8Text& text_;
  std::string pending_;
  std::unique_ptr<char[]> converted_;
  bool failed_ = false;  // a write to `next` failed
  std::unique_ptr<Behind> behind_;
};

}  // namespace kanaro::text
