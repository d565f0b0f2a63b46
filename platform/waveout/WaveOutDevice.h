// Private to the wave-out core: one open device as the waveform calls see
// it, whatever backend stands behind it.
#pragma once

#include "platform/waveout/WaveOut.h"
#include "platform/waveout/WaveOutBackend.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One open device: the header bookkeeping that every backend shares, the
// queue of written headers, and the thread that reports them played, in
// order, as the stream's position passes each one's end.
class CWaveOutDevice final {
public:
    CWaveOutDevice(std::shared_ptr<CWaveOutBackend> pBackend, DWORD dwCallbackThread)
        : m_pBackend(std::move(pBackend)), m_dwCallbackThread(dwCallbackThread) {}
    ~CWaveOutDevice();
    CWaveOutDevice(const CWaveOutDevice&) = delete;
    CWaveOutDevice& operator=(const CWaveOutDevice&) = delete;

    MMRESULT Open(const WAVEFORMATEX& format);
    void SetHandle(HWAVEOUT hwo) { m_hwo = hwo; }

    MMRESULT Prepare(WAVEHDR& header);
    MMRESULT Unprepare(WAVEHDR& header);
    MMRESULT Write(WAVEHDR& header);
    MMRESULT Close();

    void Post(UINT nMsg, LPARAM lParam) const;
    bool MakesSound() const { return m_pBackend->MakesSound(); }
    bool FrameTimeNs(int64_t nFrame, int64_t& nNs);

private:
    struct Queued {
        WAVEHDR* pHeader;
        int64_t nEndFrame; // in frames written to the stream
    };

    void Report();
    // With m_mutex held: takes the oldest queued header out and marks it
    // done; the caller posts it once the lock is released.
    WAVEHDR* PopDoneLocked();
    void Push(const Queued& queued);
    void StopReporting();

    const std::shared_ptr<CWaveOutBackend> m_pBackend; // outlives the stream
    const DWORD m_dwCallbackThread;                    // 0: no callback
    HWAVEOUT m_hwo = nullptr;
    WORD m_nBlockAlign = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::unique_ptr<CWaveOutStream> m_pStream; // null once closed
    // A ring that grows only when full, so steady streaming allocates
    // nothing once the usual number of buffers has been in flight.
    std::vector<Queued> m_ring;
    size_t m_nHead = 0;
    size_t m_nCount = 0;
    int64_t m_nWrittenFrames = 0;
    MMRESULT m_nFailure = MMSYSERR_NOERROR; // the stream's error once it failed
    bool m_bEnding = false;
    std::thread m_reporter;
};
