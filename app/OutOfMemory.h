// Running out of memory ends the program with one line on standard error
// and its own exit status, wherever the allocation was: the program is
// built without exceptions, so a failed allocation would otherwise abort
// with a runtime's message and a core.
#pragma once

#include "measure/TextCatalog.h"

// The exit status after memory ran out.
inline constexpr int kExitOutOfMemory = 5;

// Writes "tarvo: " and the catalog's text as one line on standard error and
// ends the process with nStatus: no allocation and no stdio, so that it
// serves where memory or the descriptors themselves are what failed, even
// before any static object is made (the catalog is a constant table).
[[noreturn]] void EndWithLine(TextId text, int nStatus);

// Makes every failed operator new end the process as above. Call first in
// main, before anything allocates much.
void InstallOutOfMemoryHandler();
