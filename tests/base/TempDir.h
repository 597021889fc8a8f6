#pragma once
// Moved to tests/support; this name is kept only for work in flight that still includes it.
#include "support/TempDir.h"
