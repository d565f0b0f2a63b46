// Capture faults for the soak: one measurement in ten gets one, at a
// random moment of its window, from a thread of its own: a block lost (as
// an overrun loses it), the stream started again (as after a recovery), or
// the analyser's hardware reset. The window must then be refused or exact,
// never a wrong "Done".
#pragma once

#include "drivers/analyser/AnalyserDriver.h"
#include "drivers/sim/SceneSource.h"

#include <chrono>
#include <memory>
#include <random>
#include <thread>

class CSoakFault {
public:
    static constexpr int kEvery = 10;

    enum class Kind { LostBlock, Restart, HardwareReset };

    static const char* Name(Kind kind) {
        switch (kind) {
        case Kind::LostBlock:
            return "a lost block";
        case Kind::Restart:
            return "a restart";
        case Kind::HardwareReset:
            return "a hardware reset";
        }
        return "";
    }

    // Before the measurement: arms a fault for 50..1050 ms from now.
    CSoakFault(std::mt19937& rng, std::shared_ptr<SimCaptureFaults> pFaults,
               std::shared_ptr<CAnalyserDriver> pAnalyser)
        : m_kind(static_cast<Kind>(rng() % 3)),
          m_delay(std::chrono::milliseconds(50 + static_cast<int>(rng() % 1000))) {
        m_thread =
            std::thread([this, pFaults = std::move(pFaults), pAnalyser = std::move(pAnalyser)] {
                std::this_thread::sleep_for(m_delay);
                switch (m_kind) {
                case Kind::LostBlock:
                    ++pFaults->nLostBlocks;
                    break;
                case Kind::Restart:
                    ++pFaults->nRestarts;
                    break;
                case Kind::HardwareReset:
                    pAnalyser->ResetHardware();
                    break;
                }
            });
    }
    ~CSoakFault() { m_thread.join(); }
    CSoakFault(const CSoakFault&) = delete;
    CSoakFault& operator=(const CSoakFault&) = delete;

    Kind kind() const { return m_kind; }

private:
    const Kind m_kind;
    const std::chrono::milliseconds m_delay;
    std::thread m_thread;
};
