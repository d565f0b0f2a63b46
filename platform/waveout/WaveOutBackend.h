// What stands behind the wave mapper: the seam between the waveform-output
// calls and an output device (the simulated room, silence, a test's faulty
// device, later a real sound card). The calls in WaveOut.h keep the
// headers' flags, check every argument and post the callback messages; a
// backend only checks the format, plays what it is given in order and says
// when each buffer has been played.
//
// Backends are registered by name; one of them is selected for WAVE_MAPPER
// ("sim" until another is selected). A device keeps the backend it was
// opened on, whatever is registered or selected later.
#pragma once

#include "platform/waveout/WaveOut.h"

#include <memory>
#include <string>
#include <string_view>

// Told by a stream when a written header has been played.
class CWaveOutSink {
public:
    virtual ~CWaveOutSink() = default;

    // Called in the order the headers were written, once per write, from
    // one thread at a time (the stream's own, or a test's that holds the
    // reports back and lets them go).
    virtual void OnHeaderPlayed(WAVEHDR* pHeader) = 0;
};

// One open device. The calls come serialised per device; Write may be
// called while the stream's thread reports earlier headers.
class CWaveOutStream {
public:
    // Ends the stream's thread, if it has one, before returning. Headers
    // still queued are dropped unreported.
    virtual ~CWaveOutStream() = default;

    virtual MMRESULT Prepare(WAVEHDR& header) {
        (void)header;
        return MMSYSERR_NOERROR;
    }
    virtual MMRESULT Unprepare(WAVEHDR& header) {
        (void)header;
        return MMSYSERR_NOERROR;
    }
    // Plays the header's bytes after everything written before; reports it
    // to the sink once played. The bytes stay untouched by the caller until
    // then.
    virtual MMRESULT Write(WAVEHDR& header) = 0;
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

    // Opens a stream that reports to sink, which outlives it.
    virtual MMRESULT Open(const WAVEFORMATEX& format, CWaveOutSink& sink,
                          std::unique_ptr<CWaveOutStream>& pStream) = 0;
};

// Registers pBackend under name, replacing any backend of that name.
void RegisterWaveOutBackend(std::string_view name, std::shared_ptr<CWaveOutBackend> pBackend);
// Removes it; devices open on it keep it. False when no such name exists.
bool UnregisterWaveOutBackend(std::string_view name);
// Puts a registered backend behind WAVE_MAPPER. False (and the selection
// unchanged) when no backend has that name.
bool SelectWaveOutBackend(std::string_view name);
std::string SelectedWaveOutBackend();

// Consistent 16-bit PCM: 1 or 2 channels, 8000 to 48000 frames per second,
// nBlockAlign and nAvgBytesPerSec matching the rest.
bool IsPlayablePcm(const WAVEFORMATEX& format);

// How many devices are open now, on any backend (for tests that check that
// nothing is left open).
int OpenWaveOutDeviceCount();
