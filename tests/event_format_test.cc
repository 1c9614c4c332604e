#include "events/event_format.h"
