// Starting a thread is the one standard library call of the product whose
// failure (no resources for a thread) is an everyday outcome reported by
// an exception. The product is built without exceptions, so that failure
// is caught here, in the one file built with them, and becomes false.
#pragma once

#include <functional>
#include <thread>

// Starts body on a new thread held by thread (which must not be joinable);
// false when the system cannot start one.
bool StartThread(std::thread& thread, std::function<void()> body);
