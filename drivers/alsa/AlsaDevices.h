// What `tarvo --list-devices` prints: the ALSA capture and playback devices
// that could serve, by the names to give TARVO_INPUT and TARVO_OUTPUT,
// with their channel counts, sample formats and rates, and a mark on those
// that can do 44100 Hz as they are.
//
// Implements: the PCM names ALSA's hints give (the system's configuration,
// or a private one), each opened briefly to ask what it offers; a device
// that is busy or cannot be opened is listed as unavailable with the reason
// in words; a range without a bound reads "any"; when no capture device
// could serve, one line says what to check. A name that goes through a
// sound server (its own name, or a definition whose type is a server's
// plugin) is marked as such, with why a measurement should not use it and
// the hw: names that can serve instead.
// Lacks: anything the hints do not name (a PCM defined only by a
// configuration line without a hint is not listed).
#pragma once

#include "drivers/alsa/AlsaPcm.h"

#include <cstdio>
#include <string>
#include <vector>

struct AlsaDeviceInfo {
    std::string name;
    std::string description; // the hint's, first line
    bool bCapture = false;   // else playback
    bool bOpened = false;
    bool bNull = false;  // a null device: it opens, and hears nothing
    std::string problem; // why it could not be opened
    unsigned nMinChannels = 0;
    unsigned nMaxChannels = 0;
    unsigned nMinRate = 0;
    unsigned nMaxRate = 0;
    bool b44100 = false;
    std::vector<std::string> formats; // of S16_LE, S24_3LE, S32_LE
    std::string soundServer;          // "PipeWire", ... when it goes through one
};

// The sound server a PCM name goes through ("PipeWire", "PulseAudio",
// "JACK"), read from its name and its definition in pConfig (null: the
// system's), through the slaves a plug or an asym puts in front of it;
// empty for a card.
std::string SoundServerOf(const std::string& name, const AlsaConfigPtr& pConfig);

// Whether d could take the analyser's place: it opens for capture with two
// inputs at 44100 Hz.
bool CanServeAsInput(const AlsaDeviceInfo& d);

// The capture devices --input auto may take: those that can serve, by a
// hw: name, not through a sound server.
std::vector<const AlsaDeviceInfo*> AutoInputCandidates(const std::vector<AlsaDeviceInfo>& devices);

// Why a PCM could not be opened, in words: a sound server that is not
// running, busy, no such device, permission denied (and the audio group),
// or ALSA's own text. nErr is the open's negative error.
std::string AlsaOpenProblem(const std::string& name, int nErr);

// A range as listed: "2-4", "any" when it has no bounds, "8000 or more"
// when it has no upper one (ALSA's plugins give 2^30-1 or more for none).
std::string AlsaRangeText(unsigned nMin, unsigned nMax);

// What one PCM offers in one direction.
AlsaDeviceInfo ProbeAlsaDevice(const std::string& name, bool bCapture,
                               const AlsaConfigPtr& pConfig);
// Every hinted PCM, capture and playback.
std::vector<AlsaDeviceInfo> ListAlsaDevices(const AlsaConfigPtr& pConfig);
// The listing as printed; returns the process exit code.
int PrintAlsaDevices(std::FILE* pOut, const AlsaConfigPtr& pConfig);
