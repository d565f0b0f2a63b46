// What stands behind the wave mapper: the seam between the waveform-output
// calls and an output device (the simulated room, silence, an ALSA sound
// card, a test's faulty device). The calls in WaveOut.h keep the
// headers' flags, check every argument, keep the queue, run the thread that
// posts the callback messages in order, and shut down; a backend only
// checks the format, opens, plays what it is given in order and says how
// far it has played.
//
// One backend stands behind WAVE_MAPPER, set by the program from its table
// of outputs (none until one is set: opens fail with MMSYSERR_NODRIVER). A
// device keeps the backend it was opened on, whatever is set later.
#pragma once

#include "platform/waveout/WaveOut.h"

#include <memory>
#include <string>
#include <string_view>

// One open device. A stream only plays what it is given, in order, and
// says how far it has played; the queue of written headers, the thread
// that waits for them, the ordered played reports and the shutdown are the
// wave-out core's (WaveOutDevice.cpp), once for every backend.
//
// Threads: Prepare, Unprepare, Write and Close come serialised from the
// device's callers; PlayedFrames and WaitForPlayed come from the core's
// reporting thread, possibly while a Write runs; Interrupt from either.
class CWaveOutStream {
public:
    // The core has stopped asking (no wait runs) and nothing is queued.
    virtual ~CWaveOutStream() = default;

    virtual MMRESULT Prepare(WAVEHDR& header) {
        (void)header;
        return MMSYSERR_NOERROR;
    }
    virtual MMRESULT Unprepare(WAVEHDR& header) {
        (void)header;
        return MMSYSERR_NOERROR;
    }
    // Plays the header's whole frames after everything written before. The
    // stream may keep reading the bytes until PlayedFrames has passed them,
    // and keeps no pointer to the header itself.
    virtual MMRESULT Write(const WAVEHDR& header) = 0;
    // How many of the frames given to Write have been played: never less
    // than before, never more than were given. An error once the device has
    // failed or left; the core then hands every queued header back.
    virtual MMRESULT PlayedFrames(int64_t& nPlayed) = 0;
    // Returns once PlayedFrames may have reached nFrame (it may return
    // early; the core asks again), and at once after Interrupt.
    virtual void WaitForPlayed(int64_t nFrame) = 0;
    // Makes the running and every later WaitForPlayed return at once.
    virtual void Interrupt() = 0;
    // The platform time (PlatformClock) at which written frame nFrame
    // leaves the device, or left it, as far as the stream knows now; false
    // when it cannot tell (yet).
    virtual bool FrameTimeNs(int64_t nFrame, int64_t& nNs) {
        (void)nFrame;
        (void)nNs;
        return false;
    }
    // The last call before destruction; nothing is queued by then.
    virtual MMRESULT Close() { return MMSYSERR_NOERROR; }
};

class CWaveOutBackend {
public:
    virtual ~CWaveOutBackend() = default;

    // MMSYSERR_NOERROR when the device can play the format (which the caller
    // has already checked to be consistent 16-bit PCM), WAVERR_BADFORMAT or
    // another error otherwise.
    virtual MMRESULT CheckFormat(const WAVEFORMATEX& format) const = 0;

    // Opens a stream in that format.
    virtual MMRESULT Open(const WAVEFORMATEX& format, std::unique_ptr<CWaveOutStream>& pStream) = 0;

    // Whether what the device plays can be heard at all. A silent device
    // still plays at a real device's pace, but a measurement through it
    // has no click to find.
    virtual bool MakesSound() const { return true; }
};

// Whether the open device hwo makes sound (its backend's MakesSound);
// false for a handle that names no open device.
bool WaveOutMakesSound(HWAVEOUT hwo);

// The platform time at which frame nFrame of those written to the open
// device hwo leaves it (see CWaveOutStream::FrameTimeNs); false when the
// handle names no open device or its stream cannot tell.
bool WaveOutFrameTimeNs(HWAVEOUT hwo, int64_t nFrame, int64_t& nNs);

// Puts pBackend behind WAVE_MAPPER in place of the one there; null leaves
// none. Devices open on the one before keep it.
void SetWaveOutBackend(std::shared_ptr<CWaveOutBackend> pBackend);
// The backend behind WAVE_MAPPER now, or null.
std::shared_ptr<CWaveOutBackend> WaveOutMapperBackend();

// Consistent 16-bit PCM: 1 or 2 channels, 8000 to 48000 frames per second,
// nBlockAlign and nAvgBytesPerSec matching the rest.
bool IsPlayablePcm(const WAVEFORMATEX& format);

// How many devices are open now, on any backend (for tests that check that
// nothing is left open).
int OpenWaveOutDeviceCount();
