#include "events/photos.h"
