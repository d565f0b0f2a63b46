/*
 * Keeps one process-wide table of named backends and the selected name under a single mutex. Every
 * change that touches the selected name also calls SetWaveOutBackend while that mutex is held, so
 * the table and the mapper change together.
 */
#include "tests/support/WaveOutChoice.h"

#include "drivers/null/NullWaveOut.h"
#include "drivers/sim/SimWaveOut.h"

#include <map>
#include <mutex>

namespace {

struct Choice {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<CWaveOutBackend>, std::less<>> backends;
    std::string selected;
};

Choice& TheChoice() {
    // A leaked pointer rather than a static object, so no destructor of it runs at exit.
    static Choice* const pChoice = new Choice; // outlives every test's objects
    return *pChoice;
}

} // namespace

void RegisterWaveOutBackend(std::string_view name, std::shared_ptr<CWaveOutBackend> pBackend) {
    Choice& c = TheChoice();
    std::lock_guard guard(c.mutex);
    // Registering never selects; only a name that is already selected reaches the mapper.
    if (c.selected == name) {
        SetWaveOutBackend(pBackend);
    }
    c.backends.insert_or_assign(std::string(name), std::move(pBackend));
}

bool UnregisterWaveOutBackend(std::string_view name) {
    Choice& c = TheChoice();
    std::lock_guard guard(c.mutex);
    auto it = c.backends.find(name);
    if (it == c.backends.end()) {
        return false;
    }
    c.backends.erase(it);
    // The selected name is kept, so registering that name again puts a backend behind the mapper
    // once more.
    if (c.selected == name) {
        SetWaveOutBackend(nullptr);
    }
    return true;
}

bool SelectWaveOutBackend(std::string_view name) {
    Choice& c = TheChoice();
    std::lock_guard guard(c.mutex);
    auto it = c.backends.find(name);
    if (it == c.backends.end()) {
        return false;
    }
    c.selected = std::string(name);
    SetWaveOutBackend(it->second);
    return true;
}

std::string SelectedWaveOutBackend() {
    Choice& c = TheChoice();
    std::lock_guard guard(c.mutex);
    return c.selected;
}

bool RegisterSimWaveOut(std::shared_ptr<CAcousticScene> pScene) {
    if (!pScene) {
        return false;
    }
    RegisterWaveOutBackend(kSimWaveOutName,
                           std::make_shared<CSimWaveOutBackend>(std::move(pScene)));
    return true;
}

void RegisterNullWaveOut() {
    RegisterWaveOutBackend(kNullWaveOutName, std::make_shared<CNullWaveOutBackend>());
}
