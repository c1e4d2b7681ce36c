#pragma once

// The strip is shared by the control bars and the whiteboard's tool bar.
#include "shell/widgets/ShareCtrolView.h"
