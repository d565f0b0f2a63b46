#include "platform/kernel/Kernel.h"

// The section's mutex is built with the structure itself, so initialising
// and deleting have nothing left to do.
void InitializeCriticalSection(CRITICAL_SECTION*) {}

void DeleteCriticalSection(CRITICAL_SECTION*) {}

void EnterCriticalSection(CRITICAL_SECTION* pSection) {
    pSection->mutex.lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* pSection) {
    pSection->mutex.unlock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* pSection) {
    return pSection->mutex.try_lock() ? TRUE : FALSE;
}
