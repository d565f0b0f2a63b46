// The split alone, per sample format and channel count: one block already
// read from the test sound card, taken apart into the two channel buffers
// by CAlsaCapture::DeliverBlock, beside a plain copy of the frames' bytes.
#include "TestCard.h"
#include "device/protocol/Protocol.h"
#include "drivers/alsa/AlsaCapture.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kBlock = Ktx::kBlockSamples;

// Bytes per frame as stored, padding included: S24_3LE has a physical width of 24 bits, so 8
// channels give 3 × 8 = 24 bytes.
size_t FrameBytes(snd_pcm_format_t eFormat, unsigned nChannels) {
    return static_cast<size_t>(snd_pcm_format_physical_width(eFormat) / 8) * nChannels;
}

// The test card offers only this one format and exactly this many channels, so that is all the
// capture can be configured with. One block is read before timing starts, and each iteration
// splits that same block again.
void BM_SplitFormat(benchmark::State& state, snd_pcm_format_t eFormat, unsigned nChannels) {
    QuietAlsaErrors();
    TestCardSpec spec;
    spec.formats = {eFormat};
    spec.nMinChannels = spec.nMaxChannels = nChannels;
    CTestCard::Create("card", spec);
    std::string error;
    const AlsaConfigPtr pConfig = ParseAlsaConfig(CTestCard::Config({"card"}), error);
    AlsaOpenResult opened = OpenAlsaPcm("card", SND_PCM_STREAM_CAPTURE, pConfig);
    auto pCapture =
        opened.pPcm ? CAlsaCapture::Configure(std::move(opened.pPcm), "card", error) : nullptr;
    // The cancel descriptor is handed to WaitForBlock but is never written here, so the wait is
    // never cancelled. It has to be closed on both the skip path and the normal path.
    const int nCancel = eventfd(0, EFD_CLOEXEC);
    if (!pCapture || nCancel < 0 || pCapture->WaitForBlock(kBlock, nCancel) != ERROR_SUCCESS) {
        state.SkipWithError(("the test card could not be read: " + error).c_str());
        if (nCancel >= 0) {
            close(nCancel);
        }
        return;
    }
    // Each channel buffer is sized at two bytes per frame of the block, the same for every format
    // and channel count.
    std::vector<BYTE> first(2 * kBlock), second(2 * kBlock);
    for (auto _ : state) {
        pCapture->DeliverBlock(first.data(), second.data(), kBlock);
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
        benchmark::ClobberMemory();
    }
    close(nCancel);
    // The figure counts the card's bytes per block, not the bytes written out, so wider formats
    // report more bytes for the same number of frames; S32_LE with 4 channels counts 16 bytes per
    // frame.
    state.SetBytesProcessed(state.iterations() * kBlock *
                            static_cast<int64_t>(FrameBytes(eFormat, nChannels)));
}
BENCHMARK_CAPTURE(BM_SplitFormat, S16_LE_2ch, SND_PCM_FORMAT_S16_LE, 2u);
BENCHMARK_CAPTURE(BM_SplitFormat, S24_3LE_2ch, SND_PCM_FORMAT_S24_3LE, 2u);
BENCHMARK_CAPTURE(BM_SplitFormat, S32_LE_2ch, SND_PCM_FORMAT_S32_LE, 2u);
BENCHMARK_CAPTURE(BM_SplitFormat, S32_LE_4ch, SND_PCM_FORMAT_S32_LE, 4u);
BENCHMARK_CAPTURE(BM_SplitFormat, S24_3LE_8ch, SND_PCM_FORMAT_S24_3LE, 8u);

// The frames' bytes copied, in the widest case above.
void BM_PlainCopyOfFrames(benchmark::State& state, snd_pcm_format_t eFormat, unsigned nChannels) {
    std::vector<BYTE> device(kBlock * FrameBytes(eFormat, nChannels), 1), frames(device.size());
    for (auto _ : state) {
        std::memcpy(frames.data(), device.data(), frames.size());
        benchmark::DoNotOptimize(frames.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}
// These two copies move the same bytes as the S16_LE and S32_LE stereo splits (4 and 8 bytes per
// frame), so their byte rates compare directly with those splits.
BENCHMARK_CAPTURE(BM_PlainCopyOfFrames, S16_LE_2ch, SND_PCM_FORMAT_S16_LE, 2u);
BENCHMARK_CAPTURE(BM_PlainCopyOfFrames, S32_LE_2ch, SND_PCM_FORMAT_S32_LE, 2u);

} // namespace
