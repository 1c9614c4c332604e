#include "stamps/timestamp_index.h"

namespace epochsieve {

TimestampIndex::TimestampIndex(TimestampList& list) : list_(list) {
  if (list.is_of_events()) {
    events_.emplace(list);
  } else {
    stamps_.emplace(list);
  }
}

}  // namespace epochsieve
