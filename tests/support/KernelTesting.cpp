/*
 * Passes each test hook straight to the kernel's internal function of the same name.
 */
#include "tests/support/KernelTesting.h"

#include "platform/kernel/KernelInternal.h"

namespace KernelTesting {

void FailThreadCreation(bool bFail) {
    Kernel::RefuseThreadCreation(bFail);
}

size_t OpenHandleCount() {
    return Kernel::OpenHandleCount();
}

} // namespace KernelTesting
