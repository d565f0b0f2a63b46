#include "app/OutOfMemory.h"

#include "measure/TextCatalog.h"

#include <cstring>
#include <new>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Runs where memory is exhausted, on any thread. The lock goes with the
// process; a socket left behind is removed by the next start that takes the
// lock.
[[noreturn]] void OnOutOfMemory() {
    EndWithLine(TextId::NoticeOutOfMemory, kExitOutOfMemory);
}

} // namespace

void InstallOutOfMemoryHandler() {
    (void)std::set_new_handler(&OnOutOfMemory); // the previous handler is none
}

void EndWithLine(TextId text, int nStatus) {
    const char* const pszText = UserText(text);
    char szProgram[] = "tarvo: ";
    char szEnd[] = "\n";
    iovec parts[] = {{szProgram, sizeof szProgram - 1},
                     {const_cast<char*>(pszText), std::strlen(pszText)},
                     {szEnd, sizeof szEnd - 1}};
    (void)!writev(STDERR_FILENO, parts, 3); // nothing else to try
    _exit(nStatus);
}
