#include "events/table_reader.h"
