// Waveform audio output of the platform stand-in: the calls that stream
// PCM buffers to the audio output and hand each one back when it has been
// played.
//
// Implements: waveOutOpen on WAVE_MAPPER (or device 0) with CALLBACK_NULL or
// CALLBACK_THREAD (MM_WOM_OPEN, MM_WOM_DONE with the header and MM_WOM_CLOSE
// posted to the callback thread, in the order they happen) and
// WAVE_FORMAT_QUERY; waveOutPrepareHeader, waveOutUnprepareHeader,
// waveOutWrite and waveOutClose with the device's refusals (a format it
// cannot play, a header that is not prepared, already queued or still
// queued, a close with buffers out, a header size other than
// sizeof(WAVEHDR)); waveOutGetErrorText. Behind the wave mapper sits the
// output backend selected in platform/waveout/WaveOutBackend.h.
// Lacks: window, function and event callbacks, looping (WHDR_BEGINLOOP and
// WHDR_ENDLOOP are ignored), pause, restart, reset, volume, position and
// device capabilities, and any format other than 16-bit PCM.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>

using DWORD_PTR = uintptr_t;
using LPSTR = char*;
using MMRESULT = UINT;
using HWAVEOUT = struct HWAVEOUT__*;
using LPHWAVEOUT = HWAVEOUT*;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

// Results of the waveform calls.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT WAVERR_SYNC = 35;

// Flags of waveOutOpen: how the device reports, and what it is asked.
inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000u;
inline constexpr DWORD CALLBACK_NULL = 0x00000000u;
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000u;
inline constexpr DWORD CALLBACK_THREAD = 0x00020000u;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000u;
inline constexpr DWORD CALLBACK_EVENT = 0x00050000u;
inline constexpr DWORD WAVE_FORMAT_QUERY = 0x00000001u;
inline constexpr DWORD WAVE_ALLOWSYNC = 0x00000002u;

// Messages posted to a callback thread: wParam is the device, lParam the
// returned header (MM_WOM_DONE) or 0.
inline constexpr UINT MM_WOM_OPEN = 0x3BB;
inline constexpr UINT MM_WOM_CLOSE = 0x3BC;
inline constexpr UINT MM_WOM_DONE = 0x3BD;

// Header flags.
inline constexpr DWORD WHDR_DONE = 0x00000001u;
inline constexpr DWORD WHDR_PREPARED = 0x00000002u;
inline constexpr DWORD WHDR_BEGINLOOP = 0x00000004u;
inline constexpr DWORD WHDR_ENDLOOP = 0x00000008u;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010u;

inline constexpr WORD WAVE_FORMAT_PCM = 1;

// The format as the device receives it: packed, 18 bytes on every platform.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// One buffer handed to the device. The fields are the platform's; with
// 64-bit pointers the record is larger than the handheld's 32 bytes, so
// callers pass sizeof(WAVEHDR) and the device checks it.
struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser; // the caller's own
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
using LPWAVEHDR = WAVEHDR*;

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                     DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh);
MMRESULT waveOutClose(HWAVEOUT hwo);
// The text for mmrError, truncated to fit cchText characters with the
// terminator. An unknown code gives MMSYSERR_BADERRNUM and an empty text.
MMRESULT waveOutGetErrorText(MMRESULT mmrError, LPWSTR pszText, UINT cchText);
