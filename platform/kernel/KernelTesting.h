// Fault injection for tests of code that must survive kernel failures.
#pragma once

namespace KernelTesting {

// While set, CreateThread fails as if the system had no resources left.
void FailThreadCreation(bool bFail);

} // namespace KernelTesting
