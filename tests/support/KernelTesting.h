// Fault injection for tests of code that must survive kernel failures.
#pragma once

#include <cstddef>

namespace KernelTesting {

// While set, CreateThread fails as if the system had no resources left.
void FailThreadCreation(bool bFail);

// How many handles are open now, of every kind: a long run that leaks one
// shows it as a count that keeps growing.
size_t OpenHandleCount();

} // namespace KernelTesting
