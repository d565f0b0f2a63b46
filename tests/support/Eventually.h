// Polls a condition that another thread makes true, with a generous real
// time limit so that a loaded machine does not fail a correct test.
#pragma once

#include <chrono>
#include <thread>

template <class Pred> bool Eventually(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
