// Running out of memory ends the program with one line on standard error
// and its own exit status, wherever the allocation was: the program is
// built without exceptions, so a failed allocation would otherwise abort
// with a runtime's message and a core.
#pragma once

// The exit status after memory ran out.
inline constexpr int kExitOutOfMemory = 5;

// Makes every failed operator new end the process as above. Call first in
// main, before anything allocates much.
void InstallOutOfMemoryHandler();
