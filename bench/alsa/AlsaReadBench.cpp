// One block (4410 frames of 16-bit stereo, 17640 bytes) through ALSA, taken
// apart so that each figure says whose cost it is. There is no sound card
// here, so the device is a stand-in that delivers at once; its own cost is
// measured on its own, beside the program's path through it.
//
//   BM_PlainCopy            memcpy of the block: the floor.
//   BM_PlainCopyThenHalves  the block copied in, then its two halves copied
//                           out: the least any read-then-split moves.
//   BM_Split                CAlsaCapture::DeliverBlock on a block already
//                           read: the split alone.
//   BM_SourceRead/<src>     snd_pcm_readi of one block into one buffer and
//                           nothing else: what the stand-in and alsa-lib
//                           cost together.
//   BM_SourceCalls/<src>    the ALSA calls a wait makes when the block is in
//                           (snd_pcm_avail, snd_pcm_forward past the
//                           backlog, snd_pcm_readi), with no split.
//   BM_ReadAndSplit/<src>   CAlsaCapture::WaitForBlock and DeliverBlock: the
//                           program's path through the same stand-in. Less
//                           BM_SourceCalls, it is the program's own share.
//   BM_InfileRead/<file>    read() of the block's bytes from what the file
//                           plugin reads: the stand-in's share of its figure.
//
// The stand-ins:
//   null        the null PCM. alsa-lib moves its pointers and writes no
//               byte, so a read is ALSA's bookkeeping and nothing more.
//   null-mmap   the null PCM with mmap access, read by snd_pcm_mmap_readi:
//               the bookkeeping and one copy out of the ring buffer, which
//               is the least a real device's read costs. The program reads
//               interleaved frames by snd_pcm_readi, so this has no
//               BM_ReadAndSplit.
//   file-memfd  the file plugin over null, reading a file in memory: a
//               read() that copies the bytes, and the plugin's own copy of
//               each frame into the buffer it keeps for its output file.
//   file-zero   the same reading /dev/zero.
//
// The null PCM always has a full buffer ready, so each wait also skips the
// surplus blocks the backlog rule allows (one snd_pcm_forward), and never
// polls; on a real device a wait sleeps in poll() until the block is in.
// The skip is cheap on null but not on the file plugin, which writes the
// skipped frames to its output file (/dev/null here): hence BM_SourceCalls
// beside BM_SourceRead.
//
// On a machine shared with other work, compare figures from one run with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true.
#include "device/protocol/Protocol.h"
#include "drivers/alsa/AlsaCapture.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kBlock = Ktx::kBlockSamples;
constexpr size_t kFrameBytes = 4; // S16_LE stereo
constexpr size_t kBlockBytes = kBlock * kFrameBytes;
// The file in memory holds this many blocks; it is read again from its
// start before it runs out (the file plugin would return 0 frames at its
// end). One lseek in this many blocks is lost in the figure.
constexpr int kFileBlocks = 256;

enum class Stand { Null, NullMmap, FileMemfd, FileZero };

// A descriptor closed when done with.
class CFd {
public:
    explicit CFd(int nFd = -1) : m_nFd(nFd) {}
    ~CFd() {
        if (m_nFd >= 0) {
            close(m_nFd);
        }
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_nFd; }
    void Reset(int nFd) {
        if (m_nFd >= 0) {
            close(m_nFd);
        }
        m_nFd = nFd;
    }

private:
    int m_nFd;
};

// The stand-in device's configuration and the files it reads and writes.
// The file plugin is given descriptors, which it leaves open, so the file
// it reads can be rewound from here.
struct StandIn {
    CFd infile;
    CFd outfile;
    AlsaConfigPtr pConfig;

    // Back to the start of the file in memory every kFileBlocks blocks.
    void Rewind(int64_t nBlock) const {
        if (nBlock % kFileBlocks == 0 && infile.Get() >= 0) {
            (void)lseek(infile.Get(), 0, SEEK_SET); // checked by the next read
        }
    }
};

int MemoryFileOfBlocks() {
    const int nFd = memfd_create("alsa-bench", MFD_CLOEXEC);
    if (nFd < 0) {
        return -1;
    }
    std::vector<unsigned char> block(kBlockBytes);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<unsigned char>(i * 7);
    }
    for (int i = 0; i < kFileBlocks; ++i) {
        if (write(nFd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
            close(nFd);
            return -1;
        }
    }
    if (lseek(nFd, 0, SEEK_SET) != 0) {
        close(nFd);
        return -1;
    }
    return nFd;
}

bool MakeStandIn(Stand eStand, StandIn& stand) {
    std::string text = "pcm.null { type null }\n";
    if (eStand == Stand::FileMemfd || eStand == Stand::FileZero) {
        stand.infile.Reset(eStand == Stand::FileMemfd ? MemoryFileOfBlocks()
                                                      : open("/dev/zero", O_RDONLY | O_CLOEXEC));
        stand.outfile.Reset(open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (stand.infile.Get() < 0 || stand.outfile.Get() < 0) {
            return false;
        }
        text += "pcm.bench { type file slave.pcm \"null\" format \"raw\" file " +
                std::to_string(stand.outfile.Get()) + " infile " +
                std::to_string(stand.infile.Get()) + " }\n";
    } else {
        text += "pcm.bench { type null }\n";
    }
    std::string error;
    stand.pConfig = ParseAlsaConfig(text, error);
    return stand.pConfig != nullptr;
}

// The stand-in set up as the program sets a device up (16-bit stereo at
// 44100 Hz, periods of a twentieth of a second in a second's buffer),
// with the access asked for, and started.
AlsaPcmPtr OpenRaw(const StandIn& stand, snd_pcm_access_t eAccess) {
    AlsaOpenResult opened = OpenAlsaPcm("bench", SND_PCM_STREAM_CAPTURE, stand.pConfig);
    snd_pcm_t* p = opened.pPcm.get();
    snd_pcm_hw_params_t* pParams = nullptr;
    if (p == nullptr || snd_pcm_hw_params_malloc(&pParams) < 0) {
        return nullptr;
    }
    snd_pcm_uframes_t nPeriod = Ktx::kSampleRate / 20;
    snd_pcm_uframes_t nBuffer = Ktx::kSampleRate;
    int nDir = 0;
    const bool bSet = snd_pcm_hw_params_any(p, pParams) >= 0 &&
                      snd_pcm_hw_params_set_access(p, pParams, eAccess) >= 0 &&
                      snd_pcm_hw_params_set_format(p, pParams, SND_PCM_FORMAT_S16_LE) >= 0 &&
                      snd_pcm_hw_params_set_channels(p, pParams, 2) >= 0 &&
                      snd_pcm_hw_params_set_rate(p, pParams, Ktx::kSampleRate, 0) >= 0 &&
                      snd_pcm_hw_params_set_period_size_near(p, pParams, &nPeriod, &nDir) >= 0 &&
                      snd_pcm_hw_params_set_buffer_size_near(p, pParams, &nBuffer) >= 0 &&
                      snd_pcm_hw_params(p, pParams) >= 0;
    snd_pcm_hw_params_free(pParams);
    if (!bSet || snd_pcm_prepare(p) < 0 || snd_pcm_start(p) < 0) {
        return nullptr;
    }
    return std::move(opened.pPcm);
}

std::unique_ptr<CAlsaCapture> OpenCapture(const StandIn& stand) {
    std::string error;
    AlsaOpenResult opened = OpenAlsaPcm("bench", SND_PCM_STREAM_CAPTURE, stand.pConfig);
    return opened.pPcm ? CAlsaCapture::Configure(std::move(opened.pPcm), "bench", error) : nullptr;
}

void CountBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBlockBytes));
}

void BM_PlainCopy(benchmark::State& state) {
    std::vector<BYTE> device(kBlockBytes, 1), frames(kBlockBytes);
    for (auto _ : state) {
        std::memcpy(frames.data(), device.data(), frames.size());
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state);
}
BENCHMARK(BM_PlainCopy);

void BM_PlainCopyThenHalves(benchmark::State& state) {
    std::vector<BYTE> device(kBlockBytes, 1), frames(kBlockBytes);
    std::vector<BYTE> first(kBlockBytes / 2), second(kBlockBytes / 2);
    for (auto _ : state) {
        std::memcpy(frames.data(), device.data(), frames.size());
        std::memcpy(first.data(), frames.data(), first.size());
        std::memcpy(second.data(), frames.data() + first.size(), second.size());
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state);
}
BENCHMARK(BM_PlainCopyThenHalves);

void BM_Split(benchmark::State& state) {
    QuietAlsaErrors();
    StandIn stand;
    const CFd cancel(eventfd(0, EFD_CLOEXEC));
    std::unique_ptr<CAlsaCapture> pCapture =
        MakeStandIn(Stand::FileMemfd, stand) ? OpenCapture(stand) : nullptr;
    if (!pCapture || cancel.Get() < 0 ||
        pCapture->WaitForBlock(kBlock, cancel.Get()) != ERROR_SUCCESS) {
        state.SkipWithError("the stand-in device could not be read");
        return;
    }
    std::vector<BYTE> first(kBlockBytes / 2), second(kBlockBytes / 2);
    for (auto _ : state) {
        pCapture->DeliverBlock(first.data(), second.data(), kBlock);
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state);
}
BENCHMARK(BM_Split);

void BM_SourceRead(benchmark::State& state, Stand eStand) {
    QuietAlsaErrors();
    StandIn stand;
    const snd_pcm_access_t eAccess =
        eStand == Stand::NullMmap ? SND_PCM_ACCESS_MMAP_INTERLEAVED : SND_PCM_ACCESS_RW_INTERLEAVED;
    const AlsaPcmPtr pPcm = MakeStandIn(eStand, stand) ? OpenRaw(stand, eAccess) : nullptr;
    if (!pPcm) {
        state.SkipWithError("the stand-in device could not be set up");
        return;
    }
    std::vector<BYTE> frames(kBlockBytes);
    int64_t nBlock = 0;
    for (auto _ : state) {
        stand.Rewind(++nBlock);
        const snd_pcm_sframes_t nRead = eStand == Stand::NullMmap
                                            ? snd_pcm_mmap_readi(pPcm.get(), frames.data(), kBlock)
                                            : snd_pcm_readi(pPcm.get(), frames.data(), kBlock);
        if (nRead != kBlock) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state);
}
BENCHMARK_CAPTURE(BM_SourceRead, null, Stand::Null);
BENCHMARK_CAPTURE(BM_SourceRead, null_mmap, Stand::NullMmap);
BENCHMARK_CAPTURE(BM_SourceRead, file_memfd, Stand::FileMemfd);
BENCHMARK_CAPTURE(BM_SourceRead, file_zero, Stand::FileZero);

// The ALSA calls a wait makes when the block is already in: how much is
// ready, the skip past the blocks the backlog rule allows, the read. What
// BM_ReadAndSplit adds to this is the program's own: its lock, its state
// and the split.
void BM_SourceCalls(benchmark::State& state, Stand eStand) {
    QuietAlsaErrors();
    StandIn stand;
    const AlsaPcmPtr pPcm =
        MakeStandIn(eStand, stand) ? OpenRaw(stand, SND_PCM_ACCESS_RW_INTERLEAVED) : nullptr;
    if (!pPcm) {
        state.SkipWithError("the stand-in device could not be set up");
        return;
    }
    snd_pcm_t* p = pPcm.get();
    std::vector<BYTE> frames(kBlockBytes);
    int64_t nBlock = 0;
    for (auto _ : state) {
        stand.Rewind(++nBlock);
        const snd_pcm_sframes_t nAvail = snd_pcm_avail(p);
        const snd_pcm_sframes_t nBlocks = nAvail / kBlock;
        if (nBlocks > Ktx::kBacklogBlocks &&
            snd_pcm_forward(
                p, static_cast<snd_pcm_uframes_t>((nBlocks - Ktx::kBacklogBlocks) * kBlock)) < 0) {
            state.SkipWithError("skip failed");
            break;
        }
        if (nAvail < kBlock || snd_pcm_readi(p, frames.data(), kBlock) != kBlock) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state);
}
BENCHMARK_CAPTURE(BM_SourceCalls, null, Stand::Null);
BENCHMARK_CAPTURE(BM_SourceCalls, file_memfd, Stand::FileMemfd);
BENCHMARK_CAPTURE(BM_SourceCalls, file_zero, Stand::FileZero);

void BM_ReadAndSplit(benchmark::State& state, Stand eStand) {
    QuietAlsaErrors();
    StandIn stand;
    const CFd cancel(eventfd(0, EFD_CLOEXEC));
    std::unique_ptr<CAlsaCapture> pCapture =
        MakeStandIn(eStand, stand) ? OpenCapture(stand) : nullptr;
    if (!pCapture || cancel.Get() < 0) {
        state.SkipWithError("the stand-in device could not be set up");
        return;
    }
    std::vector<BYTE> first(kBlockBytes / 2), second(kBlockBytes / 2);
    int64_t nBlock = 0;
    for (auto _ : state) {
        stand.Rewind(++nBlock);
        if (pCapture->WaitForBlock(kBlock, cancel.Get()) != ERROR_SUCCESS) {
            state.SkipWithError("read failed");
            break;
        }
        pCapture->DeliverBlock(first.data(), second.data(), kBlock);
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state);
}
BENCHMARK_CAPTURE(BM_ReadAndSplit, null, Stand::Null);
BENCHMARK_CAPTURE(BM_ReadAndSplit, file_memfd, Stand::FileMemfd);
BENCHMARK_CAPTURE(BM_ReadAndSplit, file_zero, Stand::FileZero);

void BM_InfileRead(benchmark::State& state, Stand eStand) {
    StandIn stand;
    if (!MakeStandIn(eStand, stand)) {
        state.SkipWithError("the file could not be opened");
        return;
    }
    std::vector<BYTE> frames(kBlockBytes);
    int64_t nBlock = 0;
    for (auto _ : state) {
        stand.Rewind(++nBlock);
        if (read(stand.infile.Get(), frames.data(), frames.size()) !=
            static_cast<ssize_t>(frames.size())) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    CountBytes(state);
}
BENCHMARK_CAPTURE(BM_InfileRead, memfd, Stand::FileMemfd);
BENCHMARK_CAPTURE(BM_InfileRead, zero, Stand::FileZero);

} // namespace
