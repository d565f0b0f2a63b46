#include "platform/waveout/WaveOutRegistry.h"

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Open devices by handle, and the registered backends. Never destroyed, so
// that an object destroyed at program end (the application object holds
// the streaming thread) can still close its device.
struct WaveOutState {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<CWaveOutDevice>> devices;
    uintptr_t nextHandle = 0x7000; // never reused, so a stale handle stays invalid
    std::map<std::string, std::shared_ptr<CWaveOutBackend>, std::less<>> backends;
    std::string selected; // none until the program or a test selects one
};

WaveOutState& State() {
    static WaveOutState* pState = new WaveOutState;
    return *pState;
}

} // namespace

namespace WaveOutRegistry {

std::shared_ptr<CWaveOutDevice> FindDevice(HWAVEOUT hwo) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    auto it = s.devices.find(reinterpret_cast<uintptr_t>(hwo));
    return it == s.devices.end() ? nullptr : it->second;
}

std::shared_ptr<CWaveOutBackend> MapperBackend() {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    auto it = s.backends.find(s.selected);
    return it == s.backends.end() ? nullptr : it->second;
}

HWAVEOUT AddDevice(std::shared_ptr<CWaveOutDevice> pDevice) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    const uintptr_t value = s.nextHandle;
    s.nextHandle += 4;
    s.devices.emplace(value, std::move(pDevice));
    return reinterpret_cast<HWAVEOUT>(value);
}

void RemoveDevice(HWAVEOUT hwo) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    s.devices.erase(reinterpret_cast<uintptr_t>(hwo));
}

} // namespace WaveOutRegistry

void RegisterWaveOutBackend(std::string_view name, std::shared_ptr<CWaveOutBackend> pBackend) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    s.backends.insert_or_assign(std::string(name), std::move(pBackend));
}

bool UnregisterWaveOutBackend(std::string_view name) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    auto it = s.backends.find(name);
    if (it == s.backends.end()) {
        return false;
    }
    s.backends.erase(it);
    return true;
}

bool SelectWaveOutBackend(std::string_view name) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    if (s.backends.find(name) == s.backends.end()) {
        return false;
    }
    s.selected = std::string(name);
    return true;
}

std::string SelectedWaveOutBackend() {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    return s.selected;
}

int OpenWaveOutDeviceCount() {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    return static_cast<int>(s.devices.size());
}
