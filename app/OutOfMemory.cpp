#include "app/OutOfMemory.h"

#include <new>
#include <unistd.h>

namespace {

// Runs where memory is exhausted, on any thread: no allocation, no stdio
// (its buffers may be what failed), one write and an immediate end. The
// lock goes with the process; a socket left behind is removed by the next
// start that takes the lock.
[[noreturn]] void OnOutOfMemory() {
    static constexpr char kLine[] = "tarvo: out of memory\n";
    (void)!write(STDERR_FILENO, kLine, sizeof(kLine) - 1); // nothing else to try
    _exit(kExitOutOfMemory);
}

} // namespace

void InstallOutOfMemoryHandler() {
    (void)std::set_new_handler(&OnOutOfMemory); // the previous handler is none
}
