// The scan state of the one pass over the input text.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/aozora_lookahead.h"
#include "convert/forward_search.h"
#include "convert/indexed_search.h"
#include "convert/markup_set.h"
#include "convert/repeat_ranges.h"
#include "convert/stop_search.h"
#include "convert/writer.h"
#include "settings/converter_settings.h"
#include "store/ruby_store.h"
#include "text/output.h"
#include "text/text_view.h"

namespace kanaro::convert {

using text::Pos;

struct Converter {
  Converter(const ConverterSettings& settings, store::RubyStore& store, text::TextView text, text::Output& out)
      : settings(settings), store(store), text(text), out(out), writer(out, store) {}

  const ConverterSettings& settings;
  store::RubyStore& store;
  const text::TextView text;
  text::Output& out;
  // Writes to the output and, when asked, captures into the entry being built.
  Writer writer;
  // How automatic annotation finds its entry; tests set the reference
  // search here to compare the two.
  AnnotationSearch annotationSearch = findAnnotationIndexed;
  // How the scan finds the end of a run of characters it copies; tests
  // compare each kind with byCharacter.
  StopSearch stopSearch = fastestStopSearch();

  // The current position. Every converter is entered with p on the first
  // byte of its position and leaves it on the last byte it consumed; the
  // scan then moves on by one byte. A converter that meets the end of the
  // text leaves p on the terminating zero byte (see endScan).
  Pos p = 0;
  bool inQuote = false;  // inside 「 」

  // The notation of the latest ruby, whose markup automatic annotation
  // writes under htmlRuby; the HTML notation until a ruby is read.
  Notation currentMarkupSet = Notation::html;
  // What the reader of the plain-text notation has looked ahead at.
  AozoraState aozora;
  // Per ruby, cleared when it ends: its reading got the katakana format;
  // the character before an HTML ruby joins it.
  bool formatApplied = false;
  bool joinedBefore = false;
  // The first bytes of the marks a reading of marks only is made of, set
  // when the first reading is filtered.
  std::bitset<256> markFirstBytes;
  bool markFirstBytesSet = false;

  // A tag pass reached the end of the text: from there on every '<' that
  // opens no ruby is a character.
  // The latest ruby element read as HTML rather than by the fixed form's
  // lengths: the '>' of its "</ruby>", and its reading as it stands in the
  // text when it was read there in one piece. An iteration mark right after
  // it repeats that reading.
  Pos elementRubyClose = -1;
  std::optional<Range> elementRubyReading;
  bool tagsNeverEnd = false;
  // The next '>' and the next "</ruby>", remembered from one search to the
  // next, so that many openings with the same answer cost one search.
  ForwardSearch nextTagEnd{findTagEnd};
  ForwardSearch nextRubyClose{findRubyClose};
  // The latest HTML ruby element found to hold no <rt>: its content began
  // here and its close stood there. An opening inside it that ends at the
  // same close holds no <rt> either.
  Pos elementWithoutReadingFrom = -1;
  Pos elementWithoutReadingClose = -1;
  // Where the base and the readings of the HTML ruby element being read
  // lie in the text: all of an element is read before any of it is
  // written. The readings inside <rtc> are kept apart until it is known
  // whether there are others. The pieces are joined into the two strings
  // when they are more than one.
  std::vector<Range> elementBase;
  std::vector<Range> elementReading;
  std::vector<Range> elementContainerReading;
  std::string joinedBase;
  std::string joinedReading;

  // The byte at p + offset; zero outside the text.
  std::uint8_t byte(Pos offset = 0) const { return text.at(p + offset); }
  void write(std::uint8_t b) { out.put(b); }
  void write(std::string_view bytes) { out.write(bytes); }
  // write for a base or reading of the store.
  void writeStored(std::string_view bytes) {
    out.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), store::RubyStore::kReadableText);
  }
  // The text has ended: p goes to the terminating zero byte, where the scan stops.
  void endScan() { p = text.size(); }
};

}  // namespace kanaro::convert
