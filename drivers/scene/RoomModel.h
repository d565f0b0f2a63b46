// A room as two microphones hear a loudspeaker in it: a shoebox whose walls
// reflect (image sources, each path spread as 1/r), the direct path at its
// fractional delay, a late tail that decays at the room's RT60, and the
// loudspeaker's own high-pass and low-pass. Pure and deterministic: the same
// room and seed give the same samples, with no I/O and no threads, so that
// the simulator and the tests that prove the analysis render the same room.
//
// Rendering is cheap enough for hundreds of thousands of windows: early
// reflections are sparse taps, each adding one copy of the click; the tail
// is noise shaped by its decay, not a convolution.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace room {

inline constexpr double kSampleRate = 44100.0;
inline constexpr double kSpeedOfSound = 343.0; // m/s, about 20 degrees C

struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct RoomSpec {
    double dWidth = 5.0; // x, m
    double dDepth = 4.0; // y, m
    double dHeight = 2.5;
    double dRt60 = 0.5;         // s, the time the sound takes to fall by 60 dB
    double dFloorFactor = -1.0; // the floor's reflection factor; < 0: as the walls
    double dWallFactor = -1.0;  // the wall at x = 0; < 0: as the others
    Point source;
    Point mic1; // measured
    Point mic2; // reference
    // Below 1: something stands between the loudspeaker and that microphone
    // and weakens its direct path alone (a column, a desk).
    double dDirect1 = 1.0;
    double dDirect2 = 1.0;
};

// 0 Hz: none. Butterworth high-pass of 2nd or 4th order, 2nd-order low-pass.
struct SpeakerSpec {
    double dHighPassHz = 0.0;
    int nHighPassOrder = 2;
    double dLowPassHz = 0.0;
};

// One path from the loudspeaker to a microphone.
struct Tap {
    double dDelay; // samples after the emission
    double dGain;  // relative to the click as played
};

// A second-order section, transposed direct form II.
struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
    double Step(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

class CSpeaker {
public:
    explicit CSpeaker(const SpeakerSpec& spec);
    void Reset();
    double Step(double x);
    // The largest magnitude the loudspeaker makes of the click as played.
    double ClickPeak() const { return m_dClickPeak; }

private:
    Biquad m_sections[3];
    int m_nSections = 0;
    double m_dClickPeak = 0.0;
};

class CRoom {
public:
    explicit CRoom(const RoomSpec& spec);

    // Samples from the emission to each microphone's direct sound, and the
    // truth a measurement should find: how much later input 1 hears it.
    double DirectDelay(int nMic) const;
    double TrueLag() const { return DirectDelay(1) - DirectDelay(2); }
    const std::vector<Tap>& Taps(int nMic) const { return nMic == 1 ? m_taps1 : m_taps2; }

    // Adds to pOut[0, nCount) what microphone nMic hears of one click played
    // at nEmit (which may lie before 0: a click a second ago still ringing),
    // before the loudspeaker's filter, times dGain. nSeed draws the tail.
    void AddClick(int nMic, int64_t nEmit, double dGain, uint64_t nSeed, double* pOut,
                  int nCount) const;

private:
    void AddTail(int nMic, int64_t nEmit, double dGain, uint64_t nSeed, double* pOut,
                 int nCount) const;

    RoomSpec m_spec;
    std::vector<Tap> m_taps1;
    std::vector<Tap> m_taps2;
    double m_dTailStart = 0.0; // samples after each direct sound where the tail takes over
    double m_dTailLevel = 0.0; // the tail's RMS per sample at its start, per unit of direct gain
};

// The simulator's rooms, fixed geometries by name: living, classroom, hall,
// floor (loudspeaker and measured microphone low over a hard floor), wall
// (the measured microphone 15 cm from a hard wall) and column (something in
// the direct path to the measured microphone). -1: no such room.
int FindRoomPreset(std::string_view name);
RoomSpec RoomPreset(int nPreset);

// The played click: a rise of 3200 every second sample to 32000 over 20
// samples, then 2 down every second sample, 64 samples in all.
double ClickSample(int k);

} // namespace room
