#include "events/lever_arm.h"
