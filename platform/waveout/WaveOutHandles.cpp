#include "platform/waveout/WaveOutHandles.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// Open devices by handle, and the backend behind the mapper. Never
// destroyed, so that an object destroyed at program end (the application
// object holds the streaming thread) can still close its device.
struct WaveOutState {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<CWaveOutDevice>> devices;
    uintptr_t nextHandle = 0x7000;            // never reused, so a stale handle stays invalid
    std::shared_ptr<CWaveOutBackend> pMapper; // none until the program or a test sets one
};

WaveOutState& State() {
    static WaveOutState* pState = new WaveOutState;
    return *pState;
}

} // namespace

namespace WaveOutHandles {

std::shared_ptr<CWaveOutDevice> FindDevice(HWAVEOUT hwo) {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    auto it = s.devices.find(reinterpret_cast<uintptr_t>(hwo));
    return it == s.devices.end() ? nullptr : it->second;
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

} // namespace WaveOutHandles

void SetWaveOutBackend(std::shared_ptr<CWaveOutBackend> pBackend) {
    WaveOutState& s = State();
    std::shared_ptr<CWaveOutBackend> pOld;
    std::lock_guard guard(s.mutex);
    pOld = std::exchange(s.pMapper, std::move(pBackend)); // released after the lock
}

std::shared_ptr<CWaveOutBackend> WaveOutMapperBackend() {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    return s.pMapper;
}

int OpenWaveOutDeviceCount() {
    WaveOutState& s = State();
    std::lock_guard guard(s.mutex);
    return static_cast<int>(s.devices.size());
}
