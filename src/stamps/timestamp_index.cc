/*
 * Builds the one index that fits the list's kind; an empty list gets a stamp index.
 */
#include "stamps/timestamp_index.h"

namespace epochsieve {

TimestampIndex::TimestampIndex(TimestampList& list, double window) : list_(list), window_(window) {
  if (list.is_of_events()) {
    events_.emplace(list, window);
  } else {
    stamps_.emplace(list, window);
  }
}

}  // namespace epochsieve
