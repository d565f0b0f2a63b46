// The outcome of one measurement, the one record that flows from the
// engine to the screen, the headless run and the measure mode: whether a
// lag was found, the lag, why not (or what to beware of in a lag that was
// found), and what each input channel showed. Pure data, no dependencies,
// so that the screen can read it without reaching into the engine.
#pragma once

#include <cstdint>

// The rate every sample count in a result is at (lags, arrivals, window
// lengths): the analyser's one rate.
inline constexpr int32_t kResultSampleRate = 44100;

// Why a measurement gave no lag. The first three are the engine's (the
// devices and the capture window); the rest are the analysis's.
enum class MeasureReason : uint8_t {
    None,         // a lag was found
    NoAnalyser,   // "KTX1:" is absent or not set up
    CaptureGap,   // the window did not receive an unbroken run of blocks
    NoOutput,     // the click could not be played
    NoClick1,     // input 1 (measured) heard no click
    NoClick2,     // input 2 (reference) heard no click
    Noisy1,       // input 1's click does not stand clear of its noise
    Noisy2,       // input 2's click does not stand clear of its noise
    Swapped,      // input 1 heard the click first or at the same time as input 2
    BeyondWindow, // the click reached input 1 too late for the window to hold it whole
    Echo1,        // input 1's first path cannot be told from a later, louder one
    Echo2,        // input 2's first path cannot be told from a later, louder one
    Ringing,      // the noise before the click is the room still ringing from the last one
    SameSignal,   // both inputs carry one waveform: a loopback or a monitor, not two microphones
};

// What to beware of in a lag that was found; it is shown beside the lag.
enum class MeasureWarning : uint8_t {
    None,
    Clipping1, // input 1's peak sits at full scale
    Clipping2, // input 2's peak sits at full scale
    Clipping12 // both
};

// What one input channel showed in the window.
struct ChannelFigures {
    int32_t arrival = 0;   // first sample above half the first click's top (index); 0: none
    int16_t peak = 0;      // the channel's largest sample
    double noiseRms = 0.0; // of samples that cannot belong to the click, in sample units
    int16_t noisePeak = 0; // the largest of those samples
    bool clear = false;    // the click stands clear of the noise
    bool whole = false;    // the window holds the click from its arrival to its fall
    bool clipped = false;  // the peak is at full scale on consecutive samples
    int16_t top = 0;       // the first click's own top: the peak unless a later path is louder
};

struct ImpulseResult {
    bool found = false;
    double lagSeconds = 0.0; // 0.0 when not found
    int32_t lagSamples = 0;  // 0 when not found
    MeasureReason reason = MeasureReason::None;
    MeasureWarning warning = MeasureWarning::None;
    int32_t windowSamples = 0;     // how many of the history's newest samples the window filled
    int32_t longestLagSamples = 0; // the longest lag this window could hold whole
    ChannelFigures channel1;       // measured
    ChannelFigures channel2;       // reference
};
