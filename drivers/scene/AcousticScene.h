// The room that the simulated analyser listens to. What the audio output
// plays is emitted onto a timeline of samples at 44100 Hz on the platform
// clock; each of the two microphones hears it after its own delay, at a set
// level, over a noise floor. Channel 2 is the reference microphone (the
// sound reaches it first), channel 1 the measured one.
//
// Delays are whole samples. The noise, uniform or Gaussian or both, is a
// pure function of the sample index, so rendering the same stretch twice
// gives the same samples.
#pragma once

#include "device/protocol/Protocol.h"
#include "drivers/scene/RoomModel.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

struct SceneParams {
    double dRefDelayMs = 1.0;   // output to channel 2
    double dMeasDelayMs = 11.0; // output to channel 1
    double dLevelDb = -6.0;     // gain from output to both microphones
    double dNoiseDb = -80.0;    // peak noise level in dB full scale, when bNoise
    // Off by default: the click's half-peak falls exactly on one of its
    // steps, so any noise at all moves a channel's crossing by a sample or
    // two, and the default scene must give its lag exactly.
    bool bNoise = false;
    // Gaussian noise besides, its RMS in dB full scale, when bGauss: the
    // kind of noise a real input stage makes, with no hard bound.
    double dGaussDb = -80.0;
    bool bGauss = false;
    // A room from the room model instead of two plain delays: its index
    // (room::FindRoomPreset), -1 for none. Its direct sound reaches input 2
    // at the level above; the delays are then the room's own.
    int nRoom = -1;
    room::SpeakerSpec speaker; // the loudspeaker's filters, in a room
    int nInvert = 0;           // 1 or 2: that input's microphone wired upside down

    int RefDelaySamples() const;
    int MeasDelaySamples() const;
};

class CAcousticScene {
public:
    static constexpr int kSampleRate = Ktx::kSampleRate;
    // How far back and ahead of the newest emitted sample the timeline is
    // kept: enough for the longest delay plus a block and the output's
    // queue, with room to spare.
    static constexpr int64_t kWindowSamples = 1 << 18;

    explicit CAcousticScene(const SceneParams& params);

    SceneParams Params() const;
    // Changes the room while it is heard, as moving a microphone would: the
    // new delays, level and noise apply to whatever is rendered from now on.
    void SetParams(const SceneParams& params);

    // The timeline position that the platform clock has reached.
    static int64_t SampleNow();
    // The platform time at which timeline position nSample is reached.
    static int64_t SampleToNs(int64_t nSample);

    // Adds interleaved frames, averaged over their channels, to the timeline
    // from nStart on. Overlapping sounds add up.
    void Emit(int64_t nStart, const int16_t* pFrames, size_t nFrames, int nChannels);

    // What the microphones hear for [nStart, nStart + nCount): channel 1
    // (measured) and channel 2 (reference), saturated to 16 bits.
    void Render(int64_t nStart, int16_t* pChannel1, int16_t* pChannel2, size_t nCount) const;

private:
    int32_t EmittedAt(int64_t nSample) const;
    int16_t Hear(int64_t nSample, int nDelay, uint32_t nChannelSeed) const;
    void AdvanceTo(int64_t nEnd);
    void SetRoomLocked();
    double HearRoom(int64_t nSample, const std::vector<room::Tap>& taps) const;

    mutable std::mutex m_mutex;
    // The room, guarded by m_mutex.
    SceneParams m_params;
    int m_nRefDelay = 0;
    int m_nMeasDelay = 0;
    double m_dGain = 0.0;
    int32_t m_nNoisePeak = 0;
    double m_dGaussRms = 0.0;
    std::vector<int32_t> m_ring; // the timeline, kWindowSamples long
    int64_t m_nEnd = 0;          // one past the newest position emitted to
    // In a room: what the loudspeaker makes of the timeline (its filters'
    // response added at each emitted sample), and each microphone's paths
    // (whole-sample delays, gains with the level and polarity in them).
    std::vector<double> m_played;
    std::vector<double> m_speakerResponse;
    std::vector<room::Tap> m_paths1;
    std::vector<room::Tap> m_paths2;
};
