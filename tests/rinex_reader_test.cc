#include "events/rinex_reader.h"
