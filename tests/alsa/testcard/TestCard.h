// The test sound card: an ALSA I/O plugin that the tests load through a
// private configuration (no system configuration is read, nothing is
// installed). Its capture and playback are paced by the platform clock, so
// tests can run it faster; its capture hears its own playback through a
// small room, at one delay on input 2 (the reference microphone) and
// another on input 1 (the measured one), so a whole measurement runs
// through ALSA and gives an exact lag.
//
// The plugin module (libasound_module_pcm_tarvotest.so) holds the whole
// card, so any program can load it through a configuration; a PCM names its
// card and may shape it:
//
//   pcm_type.tarvotest { lib "<path of the module>" }
//   pcm.testcard { type tarvotest card "testcard" reference_ms 1 measured_ms 11 }
//
// (also rates [ 44100 ... ], formats [ "S16_LE" ... ], channels N, noise_db
// D). Capture and playback PCMs that name the same card share it, so the
// capture hears the playback; the first open of a card name makes it. A test
// program that exports TarvoTestCardOpen (this library does) gets the opens
// instead, so that its cards, made with Create, are the ones it controls.
//
// Implements: chosen rates, formats (S16_LE, S24_3LE, S32_LE; the low bits
// below the 16-bit sample carry a fixed pattern) and channel counts
// (inputs beyond two carry a fixed value); playback of 16-bit stereo;
// silence at each start of the capture (as a sound server's); faults on
// demand: an overrun, a suspend, a removal (a blocked read gets a
// short count, then -ENODEV, and later opens -ENODEV), -EIO for a number of
// transfers, a stall (a hundred frames more
// come in, then nothing), busy at open.
// Lacks: mmap access, pause, drain, any playback format but S16_LE stereo.
#pragma once

#include "drivers/scene/AcousticScene.h"

#include <alsa/asoundlib.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TestCardSpec {
    std::vector<unsigned> rates{44100};
    std::vector<snd_pcm_format_t> formats{SND_PCM_FORMAT_S16_LE};
    unsigned nMinChannels = 2;
    unsigned nMaxChannels = 2;
    SceneParams room; // what the capture hears of the playback
    // Capture frames that are digital silence after each start of the
    // stream, as a sound server sends before its stream really runs.
    int64_t nStartSilenceFrames = 0;
};

class CTestCard {
public:
    // The value every input beyond the second carries, and the low bits of
    // a wider sample under its top 16.
    static constexpr int16_t kExtraInputValue = 0x7777;
    static constexpr uint8_t kLow24 = 0x5A;    // S24_3LE: the byte below the sample
    static constexpr uint16_t kLow32 = 0x1234; // S32_LE: the two bytes below it

    // Makes (or replaces) the card of that name.
    static std::shared_ptr<CTestCard> Create(const std::string& name, const TestCardSpec& spec);
    static std::shared_ptr<CTestCard> Find(const std::string& name);
    // The card of that name; made from spec when there is none yet.
    static std::shared_ptr<CTestCard> FindOrCreate(const std::string& name,
                                                   const TestCardSpec& spec);

    // Opens a PCM of pCard as snd_pcm_open would; -ENODEV without a card.
    static int OpenPcm(const std::shared_ptr<CTestCard>& pCard, snd_pcm_t** ppPcm,
                       const char* pszName, snd_pcm_stream_t stream, int nMode);

    // The private configuration that defines pcm.<name> for each card
    // name, plus pcm.null; extra is appended as it stands.
    static std::string Config(const std::vector<std::string>& names, const std::string& extra = "");

    explicit CTestCard(const TestCardSpec& spec);

    const TestCardSpec& Spec() const { return m_spec; }
    CAcousticScene& Room() { return *m_pRoom; }

    // Faults. Each acts on the open capture streams at their next call.
    void InjectOverrun();
    void InjectSuspend();
    void InjectIoErrors(int nCount);
    void SetStalled(bool bStalled);
    void SetBusy(bool bBusy);
    // Unplugged: open streams fail (a short count, then -ENODEV) and opens
    // give -ENODEV until plugged again.
    void SetPlugged(bool bPlugged);

    struct Faults {
        int nOverruns = 0;
        int nSuspends = 0;
        int nIoErrors = 0;
        bool bStalled = false;
        bool bBusy = false;
        bool bPlugged = true;
    };
    Faults TakeFaults(bool bOverrun, bool bSuspend, bool bIoError);
    Faults Peek() const;
    int OpenCount() const;
    // How often a capture stream was asked its position: a reader that has
    // asked is in its wait.
    int PointerCalls() const;
    void CountPointerCall();

    struct Stream;
    void Add(Stream* p);
    void Forget(Stream* p);

private:
    void WakeAll();

    const TestCardSpec m_spec;
    const std::unique_ptr<CAcousticScene> m_pRoom;
    mutable std::mutex m_mutex;
    Faults m_faults;
    std::vector<Stream*> m_streams;
    std::atomic<int> m_nPointerCalls{0};
};

// The path of the plugin module, as built.
std::string TestCardModulePath();

// What the module calls, when the program defines it, in place of opening a
// card of its own: the test programs' cards are theirs.
extern "C" int TarvoTestCardOpen(snd_pcm_t** ppPcm, const char* pszName, const char* pszCard,
                                 snd_pcm_stream_t stream, int nMode);
