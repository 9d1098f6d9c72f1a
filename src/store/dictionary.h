// The dictionary file (read before the scan) and the list file (written
// after it). Both hold one pair per line: base, space, reading.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "store/index_cache.h"
#include "store/ruby_store.h"
#include "text/output.h"
#include "text/utf8_text.h"

namespace kanaro::store {

// Reads the pairs of `file` into the store from its first free slot on and
// marks the end of the dictionary. A line ends at CR, LF or the end of the
// file; the reading is what follows its last space, the base what comes
// before the run of spaces that ends there. A line without a space is
// skipped. A read error counts as the end of the file. With `utf8` the
// file is UTF-8 (a leading byte-order mark is skipped) and its lines are
// taken in their code page 932 form.
// Example: the line "漢字 かんじ" gives the pair (漢字, かんじ).
// Gives the key of the bytes the pairs were read from (the file's, or
// their code page 932 form), which a cache of the index is checked by.
IndexCacheKey loadDictionary(RubyStore& store, std::FILE* file, text::Utf8Text* utf8 = nullptr);

// The same in two steps, so that a cache of what the load leaves can be
// looked at between them. readDictionaryBytes reads the bytes the pairs are
// read from: a code page 932 file that fits straight into the store's pool,
// from its position on, anything else into memory of its own.
// loadDictionaryBytes then reads the pairs from them, into a store whose
// pool has not moved since. REQUIRES: the store stores nothing in between.
struct DictionaryBytes {
  IndexCacheKey key;
  // The bytes in the pool, else in `held`.
  bool inPool = false;
  std::size_t pooled = 0;
  std::string held;
};
DictionaryBytes readDictionaryBytes(RubyStore& store, std::FILE* file, text::Utf8Text* utf8 = nullptr);
void loadDictionaryBytes(RubyStore& store, const DictionaryBytes& bytes);

// The key of a code page 932 file's bytes from its position on, read in
// blocks that are let go at once, the stream put back where it was; so a
// cache can be looked at before the file is read in. Nothing, and nothing
// read, where the stream cannot be put back (a pipe). A read error ends the
// bytes, as it ends the file for loadDictionary.
std::optional<IndexCacheKey> dictionaryFileKey(std::FILE* file);

// The same in two steps. dictionaryText gives the bytes the pairs are
// read from: all of the stream's or, with `utf8`, their code page 932
// form. loadDictionaryText reads the pairs from them.
std::string dictionaryText(std::FILE* file, text::Utf8Text* utf8 = nullptr);
void loadDictionaryText(RubyStore& store, std::string_view text);
// The same load, each byte taken through the store one at a time: the
// reference the quicker load is checked against.
void loadDictionaryByteByByte(RubyStore& store, std::string_view text);

// Opens `path` and loads it; false when it cannot be opened (a folder
// cannot be opened either), and then nothing counts as read.
bool loadDictionary(RubyStore& store, const std::string& path);

struct ListFileResult {
  // Every byte reached the sink.
  bool complete = false;
  // The overflow line was written.
  bool overflowReported = false;
};

// Writes entries 0 to newest as "base reading\r\n" lines and, when the store
// overflowed, the overflow line ended by LF alone, into `sink`. `complete`
// tells whether every byte went through. Where the bytes end up, and how a
// file is replaced by them, is the caller's.
ListFileResult writeListFile(const RubyStore& store, text::ByteSink& sink);

// The same into an open stream, which is flushed and stays the caller's.
ListFileResult writeListFile(const RubyStore& store, std::FILE* file);

// The overflow line, without its LF.
inline constexpr std::string_view kOverflowLine =
    "\x81\xA6\x83\x8B\x83\x72\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xBD\x82\xBD\x82\xDF\x81\x41"
    " \x8D\xC5\x8C\xE3\x82\xDC\x82\xC5\x8F\x6F\x97\xCD\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1"
    "\x82\xC5\x82\xB5\x82\xBD";  // ※ルビが多すぎたため、 最後まで出力できませんでした

}  // namespace kanaro::store
