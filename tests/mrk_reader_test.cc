#include "events/mrk_reader.h"
