/*
 * Emulates a sound card as an ALSA ioplug PCM whose hardware position follows the platform clock.
 * Capture reads frames rendered from the card's CAcousticScene at the room frame under the reader,
 * and playback feeds frames into that scene at the room frame where they will sound. Cards sit in
 * a process-wide registry by name and are shared with the streams opened on them. Each stream's
 * poll descriptor is a timerfd armed for its next period boundary. Faults set on the card are read
 * by the stream callbacks under the card's lock; the counted ones are consumed one per call.
 */
#include "TestCard.h"

#include "platform/clock/Clock.h"

#include <algorithm>
#include <alsa/pcm_external.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr int kRate = CAcousticScene::kSampleRate; // the room's timeline
// Playback sounds this long after it starts, as on a real interface; the
// room must hear every frame after its capture has read that far, however
// late the writer's thread runs, and a writer that keeps less than this
// queued has run dry.
constexpr int64_t kPlaybackLeadFrames = kRate / 50;
// What a stalled capture still delivers past the reader's position: enough
// for a removal's short count, too little for any block.
constexpr int64_t kStallTailFrames = 100;

// Maps each name to its card; a card lives as long as the registry or any open stream holds it.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<CTestCard>> cards;
};

Registry& TheRegistry() {
    // Built on the first call, which C++ makes thread-safe for a function-local static, and never
    // deleted.
    static Registry* pRegistry = new Registry; // outlives threads ending at exit
    return *pRegistry;
}

// The room frame now: platform time in frames at kRate, one timeline shared by every stream of
// every card.
int64_t NowFrame() {
    return PlatformClock::NsToFrames(PlatformClock::NowNs(), kRate);
}

} // namespace

// One open PCM of a card.
struct CTestCard::Stream {
    // Handed to ALSA; its private_data points back at this Stream, which Of recovers in each
    // callback.
    snd_pcm_ioplug_t io{};
    // Keeps the card alive while this PCM is open, even after Create replaces it in the registry.
    std::shared_ptr<CTestCard> pCard;
    // Poll descriptor given to ALSA; OpenPcm creates it, and ALSA reports this stream ready when
    // it fires.
    int nTimerFd = -1;
    std::mutex mutex; // the ALSA calls and the wake-up
    bool bRunning = false;
    int64_t nStartFrame = 0;      // room frame of stream frame 0
    // -1 when not stalled, so Position follows the clock.
    int64_t nFrozen = -1;         // the position while stalled
    int64_t nWritten = 0;         // playback: frames given
    // Interleaved stereo, two samples per frame; Start emits them at the stream's first room
    // frame.
    std::vector<int16_t> pending; // playback: frames given before the start
    bool bShortGiven = false;     // removal: the short count was given

    // Sets an absolute expiry from ToRealTime's count of the platform time, clamped to at least 1
    // ns because an all-zero it_value would disarm the timer instead.
    void Arm(int64_t nPlatformNs) {
        const auto real = PlatformClock::ToRealTime(nPlatformNs).time_since_epoch();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(real).count();
        itimerspec spec{};
        spec.it_value.tv_sec = std::max<int64_t>(ns, 1) / 1000000000;
        spec.it_value.tv_nsec = std::max<int64_t>(ns, 1) % 1000000000;
        (void)timerfd_settime(nTimerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }
    // Arms the timer for the next period boundary after now, counted from nStartFrame; a period of
    // 0 falls back to 441 frames. Example: start 1000, now 2000, period 441 gives nPos 1000,
    // 1000/441 = 2, next = 1000 + 3*441 = 2323.
    void ArmNextPeriod() {
        const int64_t nPeriod = static_cast<int64_t>(io.period_size > 0 ? io.period_size : 441);
        const int64_t nPos = NowFrame() - nStartFrame;
        const int64_t nNext = nStartFrame + (nPos / nPeriod + 1) * nPeriod;
        Arm(PlatformClock::FramesToNs(nNext, kRate));
    }
    // Stream frames elapsed since frame 0, never negative, so a playback stream whose start still
    // lies ahead reads 0; a stall pins it to nFrozen.
    int64_t Position() const {
        return nFrozen >= 0 ? nFrozen : std::max<int64_t>(NowFrame() - nStartFrame, 0);
    }
};

namespace {

using Stream = CTestCard::Stream;

Stream* Of(snd_pcm_ioplug_t* io) {
    return static_cast<Stream*>(io->private_data);
}

// Anchors stream frame 0 to a room frame. Playback's lies kPlaybackLeadFrames ahead, and frames
// written before the start are emitted there; nWritten already counts them, so later writes land
// right after.
int Start(snd_pcm_ioplug_t* io) {
    Stream* s = Of(io);
    std::lock_guard guard(s->mutex);
    s->bRunning = true;
    s->nFrozen = -1;
    s->nStartFrame = NowFrame() + (io->stream == SND_PCM_STREAM_PLAYBACK ? kPlaybackLeadFrames : 0);
    if (io->stream == SND_PCM_STREAM_PLAYBACK && !s->pending.empty()) {
        s->pCard->Room().Emit(s->nStartFrame, s->pending.data(), s->pending.size() / 2, 2);
        s->pending.clear();
    }
    s->ArmNextPeriod();
    return 0;
}

// Only marks the stream stopped; PollRevents then stops re-arming the timer.
int Stop(snd_pcm_ioplug_t* io) {
    Stream* s = Of(io);
    std::lock_guard guard(s->mutex);
    s->bRunning = false;
    return 0;
}

// Reports the hardware position. Unplugging turns any stream DISCONNECTED; playback can underrun;
// capture also applies the card's stall, overrun and suspend faults.
snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
    Stream* s = Of(io);
    std::lock_guard guard(s->mutex);
    if (!s->bRunning) {
        // An unplugged device is gone whatever its stream was doing.
        if (!s->pCard->Peek().bPlugged) {
            (void)snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
        }
        // While stopped the position stays where ALSA last had it.
        return static_cast<snd_pcm_sframes_t>(io->hw_ptr);
    }
    if (io->stream == SND_PCM_STREAM_PLAYBACK) {
        if (!s->pCard->Peek().bPlugged) {
            (void)snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
            return static_cast<snd_pcm_sframes_t>(io->hw_ptr);
        }
        // Fewer than kPlaybackLeadFrames frames queued beyond the played position is an underrun.
        // Example: played 1000, written 1500 leaves 500 queued, so -EPIPE if the lead exceeds 500.
        const int64_t nPlayed = s->Position();
        // Ran dry: a real device reports an underrun.
        return nPlayed + kPlaybackLeadFrames > s->nWritten
                   ? -EPIPE
                   : static_cast<snd_pcm_sframes_t>(nPlayed);
    }
    // Counts capture pointer calls only; playback has returned above.
    s->pCard->CountPointerCall();
    // Takes overruns and suspends here; I/O errors are left for Transfer.
    const CTestCard::Faults faults = s->pCard->TakeFaults(true, true, false);
    // An unplugged capture still lets the reader take what was captured, until the short count has
    // been given or fewer than 2 frames wait.
    if (!faults.bPlugged &&
        (s->bShortGiven || s->Position() - static_cast<int64_t>(io->appl_ptr) < 2)) {
        // Gone, with nothing more to give.
        (void)snd_pcm_ioplug_set_state(io, SND_PCM_STATE_DISCONNECTED);
        return static_cast<snd_pcm_sframes_t>(io->hw_ptr);
    }
    // Freezes once per stall. Example: appl_ptr 1000 and position 5000 freeze at 1100; a position
    // of 1050 freezes at 1050.
    if (faults.bStalled && s->nFrozen < 0) {
        // A few frames more come in, far less than a block, then nothing.
        s->nFrozen = std::min(s->Position(), static_cast<int64_t>(io->appl_ptr) + kStallTailFrames);
    } else if (!faults.bStalled) {
        s->nFrozen = -1;
    }
    const int64_t nPos = s->Position();
    // More than buffer_size unread frames is an overrun. Example: buffer 4096, position 10000,
    // appl_ptr 5000: 5000 waiting, so -EPIPE.
    if (faults.nOverruns > 0 ||
        nPos - static_cast<int64_t>(io->appl_ptr) > static_cast<int64_t>(io->buffer_size)) {
        return -EPIPE;
    }
    // Marks the stream suspended yet still returns the position.
    if (faults.nSuspends > 0) {
        (void)snd_pcm_ioplug_set_state(io, SND_PCM_STATE_SUSPENDED);
    }
    return static_cast<snd_pcm_sframes_t>(nPos);
}

// Writes one sample at bit offset first + frame*step. For 24- and 32-bit formats the 16-bit value
// fills the top two bytes and the card's constants fill the low bytes; every other format takes
// the value as is.
void PutSample(const snd_pcm_channel_area_t& area, snd_pcm_uframes_t nFrame,
               snd_pcm_format_t eFormat, int16_t nValue) {
    auto* p = static_cast<unsigned char*>(area.addr) + (area.first + nFrame * area.step) / 8;
    const auto v = static_cast<uint16_t>(nValue);
    switch (eFormat) {
    case SND_PCM_FORMAT_S24_3LE:
        p[0] = CTestCard::kLow24;
        p[1] = static_cast<unsigned char>(v & 0xFF);
        p[2] = static_cast<unsigned char>(v >> 8);
        break;
    case SND_PCM_FORMAT_S32_LE:
        p[0] = static_cast<unsigned char>(CTestCard::kLow32 & 0xFF);
        p[1] = static_cast<unsigned char>(CTestCard::kLow32 >> 8);
        p[2] = static_cast<unsigned char>(v & 0xFF);
        p[3] = static_cast<unsigned char>(v >> 8);
        break;
    default:
        p[0] = static_cast<unsigned char>(v & 0xFF);
        p[1] = static_cast<unsigned char>(v >> 8);
        break;
    }
}

snd_pcm_sframes_t Capture(Stream* s, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                          snd_pcm_uframes_t size) {
    // Transfer takes only I/O errors, one per call, and only after the unplug check.
    const CTestCard::Faults faults = s->pCard->TakeFaults(false, false, true);
    if (!faults.bPlugged) {
        // The first read after unplugging returns half the request, the rest never; any later
        // read, or one of under 2 frames, disconnects. Example: 512 asked gives 256, then -ENODEV.
        if (s->bShortGiven || size < 2) {
            (void)snd_pcm_ioplug_set_state(&s->io, SND_PCM_STATE_DISCONNECTED);
            return -ENODEV;
        }
        s->bShortGiven = true;
        size /= 2; // what was in when the device went
    }
    if (faults.nIoErrors > 0) {
        return -EIO;
    }
    int16_t channel1[256];
    int16_t channel2[256];
    // Room frame of the first frame this read returns.
    const int64_t nFirst = s->nStartFrame + static_cast<int64_t>(s->io.appl_ptr);
    for (snd_pcm_uframes_t nDone = 0; nDone < size;) {
        const auto n = std::min<snd_pcm_uframes_t>(256, size - nDone);
        s->pCard->Room().Render(nFirst + static_cast<int64_t>(nDone), channel1, channel2, n);
        for (snd_pcm_uframes_t i = 0; i < n; ++i) {
            const auto nStreamFrame = static_cast<int64_t>(s->io.appl_ptr + nDone + i);
            // Silences the stream's first nStartSilenceFrames. Example: with 4800, a 1024-frame
            // read at appl_ptr 4096 zeroes its first 704 frames.
            if (nStreamFrame < s->pCard->Spec().nStartSilenceFrames) {
                channel1[i] = channel2[i] = 0;
            }
        }
        for (snd_pcm_uframes_t i = 0; i < n; ++i) {
            for (unsigned c = 0; c < s->io.channels; ++c) {
                // The room supplies two inputs; any further channel carries kExtraInputValue.
                const int16_t v = c == 0   ? channel1[i]
                                  : c == 1 ? channel2[i]
                                           : CTestCard::kExtraInputValue;
                PutSample(areas[c], offset + nDone + i, s->io.format, v);
            }
        }
        nDone += n;
    }
    return static_cast<snd_pcm_sframes_t>(size);
}

// Reads two S16_LE channels, which Constrain fixes for playback, in blocks of 256 frames.
snd_pcm_sframes_t Play(Stream* s, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                       snd_pcm_uframes_t size) {
    if (!s->pCard->Peek().bPlugged) {
        return -ENODEV;
    }
    // 256 frames of two samples.
    int16_t frames[512];
    for (snd_pcm_uframes_t nDone = 0; nDone < size;) {
        const auto n = std::min<snd_pcm_uframes_t>(256, size - nDone);
        for (snd_pcm_uframes_t i = 0; i < n; ++i) {
            for (unsigned c = 0; c < 2; ++c) {
                const auto* p = static_cast<const unsigned char*>(areas[c].addr) +
                                (areas[c].first + (offset + nDone + i) * areas[c].step) / 8;
                frames[2 * i + c] = static_cast<int16_t>(p[0] | (p[1] << 8));
            }
        }
        // Running, each block sounds right after what was written before it; stopped, it waits in
        // pending for Start.
        if (s->bRunning) {
            s->pCard->Room().Emit(s->nStartFrame + s->nWritten + static_cast<int64_t>(nDone),
                                  frames, n, 2);
        } else {
            s->pending.insert(s->pending.end(), frames, frames + 2 * n);
        }
        nDone += n;
    }
    // Counts pending frames too, matching where Start put them.
    s->nWritten += static_cast<int64_t>(size);
    return static_cast<snd_pcm_sframes_t>(size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    Stream* s = Of(io);
    std::lock_guard guard(s->mutex);
    return io->stream == SND_PCM_STREAM_CAPTURE ? Capture(s, areas, offset, size)
                                                : Play(s, areas, offset, size);
}

// Readies the stream for a new Start, dropping unstarted playback; an unplugged card refuses.
int Prepare(snd_pcm_ioplug_t* io) {
    Stream* s = Of(io);
    std::lock_guard guard(s->mutex);
    if (!s->pCard->Peek().bPlugged) {
        return -ENODEV;
    }
    s->bRunning = false;
    s->nWritten = 0;
    s->pending.clear();
    return 0;
}

// Drains the timerfd count without blocking, since it is non-blocking, then reports POLLERR if
// unplugged, else readiness when the timer fired: POLLIN for capture, POLLOUT for playback.
int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfds, unsigned int nfds,
                unsigned short* revents) {
    Stream* s = Of(io);
    uint64_t nExpired = 0;
    (void)!read(s->nTimerFd, &nExpired, sizeof nExpired); // only clears it
    std::lock_guard guard(s->mutex);
    *revents = 0;
    if (!s->pCard->Peek().bPlugged) {
        *revents = POLLERR;
    } else if (nfds > 0 && (pfds[0].revents & POLLIN) != 0) {
        *revents = io->stream == SND_PCM_STREAM_CAPTURE ? POLLIN : POLLOUT;
    }
    // Re-arms only while running, so a stopped stream's timer stays quiet after it fires.
    if (s->bRunning) {
        s->ArmNextPeriod();
    }
    return 0;
}

// Forget first, under the card's lock, so WakeAll never arms this descriptor once it is closed.
int Close(snd_pcm_ioplug_t* io) {
    Stream* s = Of(io);
    s->pCard->Forget(s);
    (void)close(s->nTimerFd);
    delete s;
    return 0;
}

// Built once; ALSA keeps the pointer for every stream, and the callbacks left out stay null.
const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = Start;
    c.stop = Stop;
    c.pointer = Pointer;
    c.transfer = Transfer;
    c.prepare = Prepare;
    c.poll_revents = PollRevents;
    c.close = Close;
    return c;
}();

// Limits the hardware parameters. Playback is fixed at S16_LE, kRate and 2 channels; capture takes
// the spec's formats, rates and channel range. It stops at the first error and returns it.
int Constrain(snd_pcm_ioplug_t* io, const TestCardSpec& spec) {
    std::vector<unsigned> formats;
    std::vector<unsigned> rates = spec.rates;
    unsigned nMin = spec.nMinChannels;
    unsigned nMax = spec.nMaxChannels;
    if (io->stream == SND_PCM_STREAM_PLAYBACK) {
        formats = {SND_PCM_FORMAT_S16_LE};
        rates = {static_cast<unsigned>(kRate)};
        nMin = nMax = 2;
    } else {
        for (snd_pcm_format_t f : spec.formats) {
            formats.push_back(static_cast<unsigned>(f));
        }
    }
    // Interleaved read/write is the only access offered.
    unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    int nErr = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (nErr >= 0) {
        nErr = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT,
                                             static_cast<unsigned>(formats.size()), formats.data());
    }
    if (nErr >= 0) {
        nErr = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, nMin, nMax);
    }
    if (nErr >= 0) {
        nErr = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_RATE,
                                             static_cast<unsigned>(rates.size()), rates.data());
    }
    if (nErr >= 0) {
        nErr = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    }
    if (nErr >= 0) {
        nErr = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 256, 1 << 23);
    }
    if (nErr >= 0) {
        nErr = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024);
    }
    return nErr;
}

} // namespace

// Refuses a missing or unplugged card with -ENODEV and a busy one with -EBUSY, then builds the
// ioplug around a new Stream.
int CTestCard::OpenPcm(const std::shared_ptr<CTestCard>& pCard, snd_pcm_t** ppPcm,
                       const char* pszName, snd_pcm_stream_t stream, int nMode) {
    if (!pCard) {
        return -ENODEV;
    }
    const CTestCard::Faults faults = pCard->Peek();
    if (!faults.bPlugged) {
        return -ENODEV;
    }
    if (faults.bBusy) {
        return -EBUSY;
    }
    auto* s = new Stream;
    s->pCard = pCard;
    // Non-blocking, so PollRevents' read never waits.
    s->nTimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    s->io.version = SND_PCM_IOPLUG_VERSION;
    s->io.name = "Tarvo test sound card";
    s->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    s->io.poll_fd = s->nTimerFd;
    s->io.poll_events = POLLIN;
    s->io.callback = &kCallbacks;
    s->io.private_data = s;
    // A timerfd that could not be made is reported as -ENOMEM.
    int nErr = s->nTimerFd >= 0 ? snd_pcm_ioplug_create(&s->io, pszName, stream, nMode) : -ENOMEM;
    if (nErr < 0) {
        if (s->nTimerFd >= 0) {
            (void)close(s->nTimerFd);
        }
        delete s;
        return nErr;
    }
    // Added before Constrain, so the Close that delete runs on failure forgets it like any stream.
    pCard->Add(s);
    nErr = Constrain(&s->io, pCard->Spec());
    if (nErr < 0) {
        (void)snd_pcm_ioplug_delete(&s->io); // calls Close
        return nErr;
    }
    *ppPcm = s->io.pcm;
    return 0;
}

CTestCard::CTestCard(const TestCardSpec& spec)
    : m_spec(spec), m_pRoom(std::make_unique<CAcousticScene>(spec.room)) {}

// Replaces any card of that name; streams open on the earlier one keep it.
std::shared_ptr<CTestCard> CTestCard::Create(const std::string& name, const TestCardSpec& spec) {
    auto pCard = std::make_shared<CTestCard>(spec);
    Registry& r = TheRegistry();
    std::lock_guard guard(r.mutex);
    r.cards[name] = pCard;
    return pCard;
}

// The spec counts only when the name is new; an existing card keeps its own.
std::shared_ptr<CTestCard> CTestCard::FindOrCreate(const std::string& name,
                                                   const TestCardSpec& spec) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.mutex);
    std::shared_ptr<CTestCard>& pCard = r.cards[name];
    if (!pCard) {
        pCard = std::make_shared<CTestCard>(spec);
    }
    return pCard;
}

// nullptr when no card has that name.
std::shared_ptr<CTestCard> CTestCard::Find(const std::string& name) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.mutex);
    auto it = r.cards.find(name);
    return it == r.cards.end() ? nullptr : it->second;
}

// Overruns accumulate; each capture pointer call consumes one.
void CTestCard::InjectOverrun() {
    std::lock_guard guard(m_mutex);
    ++m_faults.nOverruns;
}

void CTestCard::InjectSuspend() {
    std::lock_guard guard(m_mutex);
    ++m_faults.nSuspends;
}

// Adds nCount I/O errors; each capture read consumes one.
void CTestCard::InjectIoErrors(int nCount) {
    std::lock_guard guard(m_mutex);
    m_faults.nIoErrors += nCount;
}

void CTestCard::SetStalled(bool bStalled) {
    std::lock_guard guard(m_mutex);
    m_faults.bStalled = bStalled;
}

void CTestCard::SetBusy(bool bBusy) {
    std::lock_guard guard(m_mutex);
    m_faults.bBusy = bBusy;
}

// The lock is dropped before WakeAll, which takes m_mutex itself; only unplugging wakes streams.
void CTestCard::SetPlugged(bool bPlugged) {
    {
        std::lock_guard guard(m_mutex);
        m_faults.bPlugged = bPlugged;
    }
    if (!bPlugged) {
        WakeAll();
    }
}

// Returns the flags plus at most one of each counted fault asked for, and consumes it. Example:
// after InjectIoErrors(3), three capture reads fail with -EIO and the fourth succeeds.
CTestCard::Faults CTestCard::TakeFaults(bool bOverrun, bool bSuspend, bool bIoError) {
    std::lock_guard guard(m_mutex);
    Faults taken = m_faults;
    taken.nOverruns = bOverrun && m_faults.nOverruns > 0 ? 1 : 0;
    taken.nSuspends = bSuspend && m_faults.nSuspends > 0 ? 1 : 0;
    taken.nIoErrors = bIoError && m_faults.nIoErrors > 0 ? 1 : 0;
    m_faults.nOverruns -= taken.nOverruns;
    m_faults.nSuspends -= taken.nSuspends;
    m_faults.nIoErrors -= taken.nIoErrors;
    return taken;
}

// A copy of the faults; nothing is consumed.
CTestCard::Faults CTestCard::Peek() const {
    std::lock_guard guard(m_mutex);
    return m_faults;
}

// Atomic, so no lock is needed.
void CTestCard::CountPointerCall() {
    m_nPointerCalls.fetch_add(1);
}

int CTestCard::PointerCalls() const {
    return m_nPointerCalls.load();
}

int CTestCard::OpenCount() const {
    std::lock_guard guard(m_mutex);
    return static_cast<int>(m_streams.size());
}

void CTestCard::Add(Stream* p) {
    std::lock_guard guard(m_mutex);
    m_streams.push_back(p);
}

void CTestCard::Forget(Stream* p) {
    std::lock_guard guard(m_mutex);
    std::erase(m_streams, p);
}

// Arms every open stream's timer to expire at once, so each poller runs PollRevents and sees the
// card's state.
void CTestCard::WakeAll() {
    std::lock_guard guard(m_mutex);
    for (Stream* p : m_streams) {
        // Fires at once: a reader blocked in poll learns the device went.
        itimerspec spec{};
        spec.it_value.tv_nsec = 1;
        (void)timerfd_settime(p->nTimerFd, 0, &spec, nullptr);
    }
}
