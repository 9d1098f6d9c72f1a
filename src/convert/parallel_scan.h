// The scan of a large text in parts side by side, for the runs whose
// automatic annotation makes the scan many times slower than a copy.
#pragma once

#include <cstddef>

#include "convert/converter.h"
#include "store/areas.h"

namespace kanaro::convert {

// How a text is shared out.
struct PartsOfScan {
  // Parts scanned at once; 0: as many as the machine has threads, up to 8.
  unsigned threads = 0;
  // The least text a part takes.
  Pos leastPart = Pos{1} << 20;
  // The longest text scanned in parts: the parts keep their outputs until
  // they are checked, where the one scan keeps a buffer.
  Pos mostText = Pos{64} << 20;
  // Where the parts' outputs take their memory, in blocks of 2 MiB, each
  // used again once the output in it was written; calloc's when null. (Their stores take calloc's: each touches a small
  // part of its areas.)
  store::AreaSource* areas = nullptr;
};

// Scans the whole text as scanText does, writing the same output and
// leaving the store with the same pairs, in parts on several threads.
//
// A first pass with automatic annotation off learns each part's pairs and
// ends each part at a line start near its share of the text, in a state
// guessed for its start. Each part is then scanned again from the state
// the first pass left at its start, with the newest pair of each base
// learned before it. A part that began in the scan's state, and ended
// where the next began, in the state the first pass left there, having
// learned what the first pass learned, wrote what the one scan writes:
// part 0 begins as the scan does. Such parts are written in order as they
// end, while later parts go on. The first part that does not agree so
// still began in the scan's state: its output is taken too, and the scan
// goes on from where it ended. Where that part's table or pool filled, or
// memory ran out for a part, the scan goes on from the end of the parts
// written instead.
//
// Gives the number of parts whose output was taken; 0 when nothing was
// written or learned, and scanText must do the run: for runs this does not
// serve (a text shorter than two parts or longer than mostText, a store
// that holds pairs already, the separator reset), where the table would
// fill, and where no part could be written.
std::size_t scanInParts(Converter& cv, const PartsOfScan& parts = {});

}  // namespace kanaro::convert
