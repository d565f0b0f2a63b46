/*
 * Drives CAlsaCapture against a simulated test card: each test builds a card from a TestCardSpec,
 * opens it through a private ALSA configuration, and reads blocks of kBlock frames. OpenCard does
 * the open-then-Configure sequence. Read waits on the fixture's cancel eventfd before it delivers
 * a block into two 16-bit buffers, and ReadAndLocate finds where the delivered pair sits in the
 * card's room scene. The tests cover accepted formats, refused rates and channel counts, recovery
 * from overruns, suspends and I/O errors with their stamps and counters, the device leaving,
 * cancelling, a slow reader skipping ahead, and reading through ALSA's file plugin.
 */
#include "drivers/alsa/AlsaCapture.h"

#include "AlsaSupport.h"
#include "TestCard.h"
#include "platform/clock/Clock.h"
#include "tests/support/Eventually.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Frames per block read. 4410 frames are 100 ms at the 44100 Hz the capture needs, so the 550 ms
// sleep below spans five and a half blocks.
constexpr int32_t kBlock = 4410;

class AlsaCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // ALSA's error printing is quieted unless TARVO_ALSA_DEBUG is set in the environment,
        // whatever its value.
        if (!getenv("TARVO_ALSA_DEBUG"))
            QuietAlsaErrors();
        // Non-blocking eventfd handed to every WaitForBlock; writing to it is how a blocked read
        // is ended in ACancelEndsABlockedReadAtOnce.
        m_nCancelFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        ASSERT_GE(m_nCancelFd, 0);
    }
    void TearDown() override {
        // Resets the clock speed that some tests raise, so the change does not carry into the next
        // test.
        PlatformClock::SetSpeed(1.0);
        close(m_nCancelFd);
    }

    // The card's capture, configured; null (with the reason) when refused.
    std::unique_ptr<CAlsaCapture> OpenCard(const TestCardSpec& spec, std::string& error) {
        // Kept in the fixture so a test can inject faults into the card or read its room after the
        // open.
        m_pCard = CTestCard::Create("card", spec);
        m_pConfig = TestCardConfig({"card"});
        AlsaOpenResult opened = OpenAlsaPcm("card", SND_PCM_STREAM_CAPTURE, m_pConfig);
        // Every spec here is expected to open; the refusals the tests look for come from
        // Configure, which fills error.
        EXPECT_EQ(opened.eError, AlsaOpenError::None);
        // On a failed open, error is left as the caller passed it.
        if (!opened.pPcm) {
            return nullptr;
        }
        return CAlsaCapture::Configure(std::move(opened.pPcm), "card", error);
    }

    // One buffer of kBlock 16-bit samples per delivered input.
    struct Block {
        std::array<uint8_t, 2 * kBlock> first{};
        std::array<uint8_t, 2 * kBlock> second{};
    };
    // Delivers only when WaitForBlock returns ERROR_SUCCESS. On a timeout, a cancel or a lost
    // device the buffers keep their old contents, which the 0xA5 check in the device-leaving test
    // relies on.
    DWORD Read(CAlsaCapture& capture, Block& block) {
        const DWORD dwResult = capture.WaitForBlock(kBlock, m_nCancelFd);
        if (dwResult == ERROR_SUCCESS) {
            capture.DeliverBlock(block.first.data(), block.second.data(), kBlock);
        }
        return dwResult;
    }
    // Gives the block's position in the room scene, or -1 when LocateInScene cannot place it,
    // which is what the callers compare against.
    int64_t ReadAndLocate(CAlsaCapture& capture) {
        Block block;
        EXPECT_EQ(Read(capture, block), ERROR_SUCCESS);
        return LocateInScene(m_pCard->Room(), Samples(block.first), Samples(block.second),
                             CAcousticScene::SampleNow());
    }

    int m_nCancelFd = -1;
    std::shared_ptr<CTestCard> m_pCard;
    AlsaConfigPtr m_pConfig;
};

TEST_F(AlsaCapture, EachAcceptedFormatGivesTheTopSixteenBitsOfInputsOneAndTwo) {
    struct Case {
        snd_pcm_format_t eFormat;
        unsigned nChannels;
    };
    // Two inputs of each width, and one device with more inputs than two.
    for (const Case& c : {Case{SND_PCM_FORMAT_S16_LE, 2}, Case{SND_PCM_FORMAT_S24_3LE, 2},
                          Case{SND_PCM_FORMAT_S32_LE, 2}, Case{SND_PCM_FORMAT_S32_LE, 4}}) {
        // Labels failures by format name; the four-channel case carries the same label as the
        // two-channel S32 case.
        SCOPED_TRACE(snd_pcm_format_name(c.eFormat));
        TestCardSpec spec;
        spec.formats = {c.eFormat};
        // Equal minimum and maximum force the device to exactly that many channels.
        spec.nMinChannels = spec.nMaxChannels = c.nChannels;
        // An identifiable scene lets LocateInScene place each block exactly.
        spec.room = IdentifiableScene();
        std::string error;
        auto pCapture = OpenCard(spec, error);
        ASSERT_TRUE(pCapture) << error;
        EXPECT_EQ(pCapture->Format(), c.eFormat);
        EXPECT_EQ(pCapture->Channels(), c.nChannels);
        // Two blocks in a row: each is the room's, exactly, one after the
        // other; input 1 is channel 1 and input 2 channel 2.
        const int64_t nFirst = ReadAndLocate(*pCapture);
        ASSERT_NE(nFirst, -1);
        // Consecutive blocks must lie exactly kBlock frames apart in the scene, so nothing is
        // dropped or repeated between them.
        EXPECT_EQ(ReadAndLocate(*pCapture), nFirst + kBlock);
    }
}

TEST_F(AlsaCapture, ADeviceThatCannotDo44100IsRefusedWithWhatItOffers) {
    struct Case {
        std::vector<unsigned> rates;
        const char* offer;
    };
    for (const Case& c :
         {Case{{48000}, "48000 Hz only"}, Case{{32000, 48000}, "32000, 48000 Hz"}}) {
        TestCardSpec spec;
        spec.rates = c.rates;
        std::string error;
        EXPECT_FALSE(OpenCard(spec, error));
        // The refusal names the rate that is needed, quotes the offer, points to plughw: and stays
        // on one line.
        EXPECT_NE(error.find("cannot capture at 44100 Hz"), std::string::npos) << error;
        EXPECT_NE(error.find(c.offer), std::string::npos) << error;
        EXPECT_NE(error.find("plughw:"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
    // A one-channel device is refused too, for want of a second input.
    TestCardSpec mono;
    mono.nMinChannels = mono.nMaxChannels = 1;
    std::string error;
    EXPECT_FALSE(OpenCard(mono, error));
    EXPECT_NE(error.find("two are needed"), std::string::npos) << error;
}

TEST_F(AlsaCapture, OverrunsSuspendsAndASingleIoErrorAreRecoveredAndCounted) {
    TestCardSpec spec;
    spec.room = IdentifiableScene();
    std::string error;
    auto pCapture = OpenCard(spec, error);
    ASSERT_TRUE(pCapture) << error;
    std::vector<CAlsaCapture::Event> events;
    // Records every event the capture reports, in order.
    pCapture->SetListener([&](CAlsaCapture::Event e) { events.push_back(e); });
    Block block;
    ASSERT_EQ(Read(*pCapture, block), ERROR_SUCCESS);
    ASSERT_EQ(Read(*pCapture, block), ERROR_SUCCESS);
    // After two reads the frame stamp is kBlock: the first block of a run is frame 0 and the
    // second is 4410, so the stamp counts the block's first frame from the start of its run.
    const Ktx::BlockStamp first = pCapture->LastStamp();
    ASSERT_NE(first.nRun, 0u);
    EXPECT_EQ(first.nFrame, uint64_t{kBlock}) << "the second block of its run";

    // Each recovery loses frames nobody can count: the stamps say so with a
    // new run, so a reader never joins the blocks on either side.
    uint32_t nRun = first.nRun;
    // The faults are applied in turn: an overrun, a suspend and a single I/O error. The unary plus
    // turns each captureless lambda into a plain function pointer so that all three fit one
    // initializer list.
    for (void (*inject)(CTestCard&) :
         {+[](CTestCard& c) { c.InjectOverrun(); }, +[](CTestCard& c) { c.InjectSuspend(); },
          +[](CTestCard& c) { c.InjectIoErrors(1); }}) {
        inject(*m_pCard);
        // The first read after the fault still succeeds and lands in the scene; the recovery shows
        // only in the stamp.
        EXPECT_NE(ReadAndLocate(*pCapture), -1);
        const Ktx::BlockStamp stamp = pCapture->LastStamp();
        // A larger run number marks the gap whose length is unknown.
        EXPECT_GT(stamp.nRun, nRun);
        nRun = stamp.nRun;
        ASSERT_EQ(Read(*pCapture, block), ERROR_SUCCESS);
        EXPECT_EQ(pCapture->LastStamp().nRun, nRun) << "and the run goes on unbroken";
        // Within the new run the frame stamp advances by exactly one block per read.
        EXPECT_EQ(pCapture->LastStamp().nFrame, stamp.nFrame + kBlock);
    }

    // Each of the three faults is counted once, under its own kind.
    const AlsaCaptureCounters counters = pCapture->Counters();
    EXPECT_EQ(counters.nOverruns, 1);
    EXPECT_EQ(counters.nSuspends, 1);
    EXPECT_EQ(counters.nIoErrors, 1);
    // The interface forgot its state in the suspend, and nothing left.
    EXPECT_EQ(events, std::vector{CAlsaCapture::Event::HardwareLost});
}

TEST_F(AlsaCapture, TheDeviceLeavingEndsTheStreamOnceAndForGood) {
    struct Case {
        const char* what;
        void (*before)(CTestCard&); // in place before the read
        void (*during)(CTestCard&); // once the read waits
        DWORD dwExpected;
    };
    // Each case sets up the card before the read, acts on it while the read waits, and gives the
    // code the read must return.
    const Case cases[] = {
        // Stalled first, so the read surely waits when the device goes.
        {"unplugged during a blocked read", [](CTestCard& c) { c.SetStalled(true); },
         [](CTestCard& c) { c.SetPlugged(false); }, ERROR_DEVICE_NOT_CONNECTED},
        {"the same I/O error twice", [](CTestCard& c) { c.InjectIoErrors(2); }, [](CTestCard&) {},
         ERROR_DEVICE_NOT_CONNECTED},
        {"stalled", [](CTestCard& c) { c.SetStalled(true); }, [](CTestCard&) {}, ERROR_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fast, so a stall is noticed soon; set before the stream starts,
        // as waits already armed keep their real deadlines.
        PlatformClock::SetSpeed(10.0);
        std::string error;
        auto pCapture = OpenCard(TestCardSpec{}, error);
        ASSERT_TRUE(pCapture) << error;
        // Counts only Left events; the stream must report leaving exactly once over the failed
        // read and the read after it.
        int nLeft = 0;
        pCapture->SetListener(
            [&](CAlsaCapture::Event e) { nLeft += e == CAlsaCapture::Event::Left ? 1 : 0; });
        Block block;
        ASSERT_EQ(Read(*pCapture, block), ERROR_SUCCESS);
        // Marks the buffer after a good read so that any later delivery would show.
        block.first.fill(0xA5);
        c.before(*m_pCard);
        // The pointer-call count is taken before the read starts, so a further call shows that the
        // read has reached the card.
        const int nAsked = m_pCard->PointerCalls();
        // The read runs on another thread so the card can be changed while it waits. The lambda
        // holds pCapture and block by reference, and read.get() in the same iteration keeps both
        // alive until the read returns.
        auto read = std::async(std::launch::async, [&] { return Read(*pCapture, block); });
        // Fails the case if the card never sees the waiting read query its pointer.
        ASSERT_TRUE(Eventually([&] { return m_pCard->PointerCalls() > nAsked; }));
        c.during(*m_pCard);
        EXPECT_EQ(read.get(), c.dwExpected);
        EXPECT_EQ(block.first[0], 0xA5) << "a failed read delivers nothing";
        // Even after a stall that only timed out, the stream counts as gone and every later read
        // reports the device not connected.
        EXPECT_EQ(Read(*pCapture, block), ERROR_DEVICE_NOT_CONNECTED);
        EXPECT_EQ(nLeft, 1);
    }
}

TEST_F(AlsaCapture, ACancelEndsABlockedReadAtOnce) {
    std::string error;
    auto pCapture = OpenCard(TestCardSpec{}, error);
    ASSERT_TRUE(pCapture) << error;
    m_pCard->SetStalled(true); // only the cancel can end the read
    Block block;
    auto read = std::async(std::launch::async, [&] { return Read(*pCapture, block); });
    // An eventfd write must be an 8-byte counter value; any non-zero value makes the descriptor
    // readable.
    const uint64_t nOne = 1;
    ASSERT_EQ(write(m_nCancelFd, &nOne, sizeof nOne), static_cast<ssize_t>(sizeof nOne));
    // A cancel is reported as ERROR_OPERATION_ABORTED, apart from both a timeout and a lost
    // device.
    EXPECT_EQ(read.get(), ERROR_OPERATION_ABORTED);
}

TEST_F(AlsaCapture, ASlowReaderKeepsAtMostFourBlocksBehind) {
    TestCardSpec spec;
    spec.room = IdentifiableScene();
    std::string error;
    auto pCapture = OpenCard(spec, error);
    ASSERT_TRUE(pCapture) << error;
    const int64_t nFirst = ReadAndLocate(*pCapture);
    ASSERT_NE(nFirst, -1);
    const Ktx::BlockStamp firstStamp = pCapture->LastStamp();
    PlatformClock::SleepForNs(PlatformClock::MsToNs(550)); // five blocks and a half
    // Scene position once the reader returns, the bound for how far back the resumed block may
    // start.
    const int64_t nNow = CAcousticScene::SampleNow();
    const int64_t nResumed = ReadAndLocate(*pCapture);
    ASSERT_NE(nResumed, -1);
    // The skipped frames are counted: the stamps show the hole.
    EXPECT_EQ(pCapture->LastStamp().nRun, firstStamp.nRun);
    // The frame stamp advances by exactly the scene distance, so the skipped frames are counted
    // rather than hidden.
    EXPECT_EQ(static_cast<int64_t>(pCapture->LastStamp().nFrame - firstStamp.nFrame),
              nResumed - nFirst);
    EXPECT_EQ((nResumed - nFirst) % kBlock, 0) << "whole blocks skipped";
    EXPECT_GE(nResumed, nNow - 5 * kBlock) << "at most four complete blocks behind";
    // At least one block was skipped: the resumed block is not simply the one after the first.
    EXPECT_GT(nResumed, nFirst + kBlock);
    EXPECT_EQ(ReadAndLocate(*pCapture), nResumed + kBlock) << "the rest follows in order";
    // Skipping to stay close to the present is not counted as an overrun.
    EXPECT_EQ(pCapture->Counters().nOverruns, 0);
}

TEST_F(AlsaCapture, ReadsFromTheFilePluginGiveTheFilesFramesInOrder) {
    // Three blocks of stereo frames, each sample telling its frame and side.
    char path[] = "/tmp/tarvo-alsa-in-XXXXXX";
    const int nFd = mkstemp(path);
    ASSERT_GE(nFd, 0);
    // Interleaved stereo, two samples per frame, for three blocks.
    std::vector<int16_t> frames(2 * 3 * kBlock);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame n holds n on the left and -n-1 on the right, e.g. frame 3 holds 3 and -4, so a
        // swapped or shifted sample shows at once.
        frames[i] = static_cast<int16_t>(i % 2 == 0 ? i / 2 : -static_cast<int>(i / 2) - 1);
    }
    const auto nBytes = static_cast<ssize_t>(frames.size() * sizeof(int16_t));
    ASSERT_EQ(write(nFd, frames.data(), static_cast<size_t>(nBytes)), nBytes);
    close(nFd);
    // The file plugin read directly over null: a plug or route in front of
    // it skips data in the alsa-lib of this system.
    m_pConfig = TestCardConfig({}, std::string("pcm.filein { type file slave.pcm \"null\" "
                                               "file \"/dev/null\" infile \"") +
                                       path + "\" format \"raw\" }\n");
    // Opened by its own PCM name; the empty name list brings no test card into the configuration.
    AlsaOpenResult opened = OpenAlsaPcm("filein", SND_PCM_STREAM_CAPTURE, m_pConfig);
    ASSERT_TRUE(opened.pPcm);
    std::string error;
    // Configure is called directly rather than through OpenCard, since no test card is involved.
    auto pCapture = CAlsaCapture::Configure(std::move(opened.pPcm), "filein", error);
    ASSERT_TRUE(pCapture) << error;
    for (int nBlockIndex = 0; nBlockIndex < 3; ++nBlockIndex) {
        SCOPED_TRACE(nBlockIndex);
        Block block;
        ASSERT_EQ(Read(*pCapture, block), ERROR_SUCCESS);
        std::vector<int16_t> expected1, expected2;
        for (int32_t i = 0; i < kBlock; ++i) {
            const auto nFrame = static_cast<size_t>(nBlockIndex * kBlock + i);
            // Input 1 must be each frame's left sample and input 2 its right, block after block
            // with no frame lost.
            expected1.push_back(frames[2 * nFrame]);
            expected2.push_back(frames[2 * nFrame + 1]);
        }
        EXPECT_EQ(Samples(block.first), expected1);
        EXPECT_EQ(Samples(block.second), expected2);
    }
    std::remove(path);
}

} // namespace
