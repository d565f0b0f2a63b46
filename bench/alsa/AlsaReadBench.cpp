// One block through ALSA: the read from the device and the split into the
// two channel buffers, beside a plain copy of the same bytes (the floor).
// The device is the file plugin over null, which delivers at once, so the
// figure is the read path's own cost and not the sound card's pace.
#include "device/protocol/Protocol.h"
#include "drivers/alsa/AlsaCapture.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kBlock = Ktx::kBlockSamples;
constexpr size_t kFrameBytes = 4; // S16_LE stereo

std::unique_ptr<CAlsaCapture> OpenFileCapture() {
    std::string error;
    const AlsaConfigPtr pConfig =
        ParseAlsaConfig("pcm.null { type null }\n"
                        "pcm.bench { type file slave.pcm \"null\" file \"/dev/null\" "
                        "infile \"/dev/zero\" format \"raw\" }\n",
                        error);
    if (!pConfig) {
        return nullptr;
    }
    AlsaOpenResult opened = OpenAlsaPcm("bench", SND_PCM_STREAM_CAPTURE, pConfig);
    return opened.pPcm ? CAlsaCapture::Configure(std::move(opened.pPcm), "bench", error) : nullptr;
}

void BM_AlsaReadAndSplit(benchmark::State& state) {
    QuietAlsaErrors();
    auto pCapture = OpenFileCapture();
    const int nCancel = eventfd(0, EFD_CLOEXEC);
    if (!pCapture || nCancel < 0) {
        state.SkipWithError("the file plugin could not be opened");
        return;
    }
    std::vector<BYTE> first(2 * kBlock), second(2 * kBlock);
    for (auto _ : state) {
        if (pCapture->WaitForBlock(kBlock, nCancel) != ERROR_SUCCESS) {
            state.SkipWithError("read failed");
            break;
        }
        pCapture->DeliverBlock(first.data(), second.data(), kBlock);
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
        benchmark::ClobberMemory();
    }
    close(nCancel);
    state.SetBytesProcessed(state.iterations() * kBlock * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_AlsaReadAndSplit);

// The split alone, on the block already read.
void BM_AlsaSplit(benchmark::State& state) {
    QuietAlsaErrors();
    auto pCapture = OpenFileCapture();
    const int nCancel = eventfd(0, EFD_CLOEXEC);
    if (!pCapture || nCancel < 0 || pCapture->WaitForBlock(kBlock, nCancel) != ERROR_SUCCESS) {
        state.SkipWithError("the file plugin could not be read");
        return;
    }
    std::vector<BYTE> first(2 * kBlock), second(2 * kBlock);
    for (auto _ : state) {
        pCapture->DeliverBlock(first.data(), second.data(), kBlock);
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
        benchmark::ClobberMemory();
    }
    close(nCancel);
    state.SetBytesProcessed(state.iterations() * kBlock * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_AlsaSplit);

// The same bytes: interleaved frames into one buffer, then the two
// channels apart, with no device in between.
void BM_PlainCopyOfABlock(benchmark::State& state) {
    std::vector<BYTE> device(kBlock * kFrameBytes, 1), frames(device.size());
    std::vector<BYTE> first(2 * kBlock), second(2 * kBlock);
    for (auto _ : state) {
        std::memcpy(frames.data(), device.data(), frames.size());
        std::memcpy(first.data(), frames.data(), first.size());
        std::memcpy(second.data(), frames.data() + first.size(), second.size());
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBlock * static_cast<int64_t>(kFrameBytes));
}
BENCHMARK(BM_PlainCopyOfABlock);

} // namespace
