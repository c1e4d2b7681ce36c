#pragma once

// ProcessWide lives in platform/foundation, so that the room state below the
// utilities can use it too; this header keeps the services' include working.
#include "platform/foundation/ProcessWide.h"
