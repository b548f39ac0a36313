#include "platform/memory/manual_clock.h"
