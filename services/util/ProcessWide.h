#pragma once

// The template lives with the process state it registers with.
#include "platform/foundation/ProcessWide.h"
