/*
 * Turns the std::system_error of a thread that cannot start into false, leaving thread as it was.
 */
#include "platform/thread/StartThread.h"

#include <system_error>

bool StartThread(std::thread& thread, std::function<void()> body) {
    try {
        thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
