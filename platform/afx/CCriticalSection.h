// The framework's critical-section object lives with the kernel's
// primitives, so that code below the framework can lock with it too; this
// header keeps the framework's own name for it.
#pragma once

#include "platform/kernel/CCriticalSection.h"
