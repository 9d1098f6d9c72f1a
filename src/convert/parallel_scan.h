// The scan of a large text in parts side by side, for the runs whose
// automatic annotation makes the scan many times slower than a copy.
#pragma once

#include "convert/converter.h"
#include "store/areas.h"

namespace kanaro::convert {

// How a text is shared out.
struct PartsOfScan {
  // Parts scanned at once; 0: as many as the machine has threads, up to 8.
  unsigned threads = 0;
  // The least text a part takes.
  Pos leastPart = Pos{1} << 20;
  // Where the parts' outputs take their memory, in blocks of 2 MiB;
  // calloc's when null. (Their stores take calloc's: each touches a small
  // part of its areas.)
  store::AreaSource* areas = nullptr;
};

// Scans the whole text as scanText does, writing the same output and
// leaving the store with the same pairs, in parts on several threads.
//
// A first pass with automatic annotation off learns the pairs and finds a
// line start near each part's start, the scan's state there and the pairs
// learned before it. Each part is then scanned from that state with a
// store of those pairs, up to the next part's line start. The parts are
// taken when each ended exactly where the next began, in the state it
// began with, having learned what the first pass learned there: each then
// wrote what the one scan writes. Otherwise, or when the store would fill,
// nothing is written or learned and false is returned: scanText must then
// do the run. False too for runs this does not serve: a text shorter than
// two parts, a store that holds pairs already, the separator reset.
bool scanInParts(Converter& cv, const PartsOfScan& parts = {});

}  // namespace kanaro::convert
