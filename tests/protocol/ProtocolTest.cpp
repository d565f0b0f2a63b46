/*
 * Tests the Ktx protocol helpers against tables of expected values. It checks how register indices
 * map to slots and to write and read codes, and how gains become coarse bits and fine words. It
 * also checks how input mode and option choose the mode words, and the register writes built from
 * DeviceSettings, including the in-place reset of an invalid gain. The capture-format payload is
 * checked by building it and parsing it back, and the block-read buffers by which one is input in
 * each mode. Where a reverse function exists, each case is checked in both directions.
 */
#include "device/protocol/Protocol.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

using namespace Ktx;

namespace {

// Copies the writes into a vector so that EXPECT_EQ can compare them with a vector literal of
// RegisterWrite.
std::vector<RegisterWrite> Writes(const InputPathWrites& writes) {
    return {writes.begin(), writes.end()};
}

// Sets only the four fields the gain and mode tests vary; every other field keeps its
// DeviceSettings default.
DeviceSettings Settings(int32_t nGain1, int32_t nGain2, int32_t nMode, bool bOption) {
    DeviceSettings settings;
    settings.m_nGain1 = nGain1;
    settings.m_nGain2 = nGain2;
    settings.m_nInputMode = nMode;
    settings.m_bInputOption = bOption;
    return settings;
}

} // namespace

TEST(Protocol, RegisterCodesForEveryIndex) {
    struct Case {
        int nIndex;
        std::optional<uint32_t> slot;
    };
    // Indices 4, 5, 11 and 16 and all out-of-range values have no slot, and the other thirteen
    // indices map in order to slots 0 through 12.
    const Case cases[] = {
        {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, {}},      {5, {}},       {6, 4},
        {7, 5},   {8, 6},   {9, 7},   {10, 8},  {11, {}},     {12, 9},       {13, 10},
        {14, 11}, {15, 12}, {16, {}}, {-1, {}}, {100000, {}}, {INT_MIN, {}}, {INT_MAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nIndex);
        EXPECT_EQ(RegisterSlot(c.nIndex), c.slot);
        if (!c.slot) {
            EXPECT_FALSE(RegisterWriteCode(c.nIndex));
            EXPECT_FALSE(RegisterReadCode(c.nIndex));
            continue;
        }
        // Codes step by 4 from each base, so index 6 gives slot 4, write code 0x80002410 and read
        // code 0x80002610.
        const uint32_t nWrite = 0x80002400 + 4 * *c.slot;
        const uint32_t nRead = 0x80002600 + 4 * *c.slot;
        EXPECT_EQ(RegisterWriteCode(c.nIndex), nWrite);
        EXPECT_EQ(RegisterReadCode(c.nIndex), nRead);
        EXPECT_EQ(RegisterIndexFromWriteCode(nWrite), c.nIndex);
        EXPECT_EQ(RegisterIndexFromReadCode(nRead), c.nIndex);
        // A write code is not a read code and vice versa.
        EXPECT_FALSE(RegisterIndexFromReadCode(nWrite));
        EXPECT_FALSE(RegisterIndexFromWriteCode(nRead));
    }
}

TEST(Protocol, CodesOutsideTheRegisterRangesHaveNoIndex) {
    // Each code sits just off a range: one step below a base, an offset that is not a multiple of
    // 4 (0x80002402), slot 13 one past the last slot, the other named codes, and the ends of
    // uint32_t.
    const uint32_t codes[] = {
        0x80002400 - 4,      0x80002400 + 2, 0x80002400 + 4 * 13,  0x80002600 - 4,
        0x80002600 + 4 * 13, kCodeReadBlock, kCodeInformationText, 0,
        0xFFFFFFFF};
    for (uint32_t nCode : codes) {
        SCOPED_TRACE(nCode);
        EXPECT_FALSE(RegisterIndexFromWriteCode(nCode));
        EXPECT_FALSE(RegisterIndexFromReadCode(nCode));
    }
}

TEST(Protocol, GainTableGivesCoarseBitsAndFineWords) {
    struct Case {
        int32_t nGain;
        uint16_t nCoarse;
        uint8_t nFine;
    };
    // Valid gains are the even values 0 to 36. The coarse bits step 0x00, 0x10, 0x30, 0x50, 0x70,
    // and within each step the fine byte starts at 0xC3 or 0xC5 and rises by 4 per gain step of 2.
    const Case cases[] = {
        {0, 0x00, 0xC3},  {2, 0x00, 0xC7},  {4, 0x00, 0xCB},  {6, 0x00, 0xCF},  {8, 0x00, 0xD3},
        {10, 0x00, 0xD7}, {12, 0x00, 0xDB}, {14, 0x10, 0xC5}, {16, 0x10, 0xC9}, {18, 0x30, 0xC3},
        {20, 0x30, 0xC7}, {22, 0x30, 0xCB}, {24, 0x30, 0xCF}, {26, 0x30, 0xD3}, {28, 0x50, 0xC3},
        {30, 0x50, 0xC7}, {32, 0x50, 0xCB}, {34, 0x70, 0xC5}, {36, 0x70, 0xC9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nGain);
        EXPECT_EQ(CodeGain(c.nGain), (GainCoding{c.nCoarse, c.nFine}));
        // Mode 0 without option: plain mode words 0x040F / 0x060F, select 0.
        DeviceSettings settings = Settings(c.nGain, c.nGain, 0, false);
        // Index 2 is the select write and goes unchecked here; indices 0 and 1 carry the coarse
        // bits OR'd into the mode words, and 3 and 4 carry the fine bytes under 0x0100 and 0x0300.
        const InputPathWrites writes = BuildInputPathWrites(&settings, FineWords::Include);
        ASSERT_EQ(writes.size(), 5);
        EXPECT_EQ(writes[0].m_nValue, 0x040F | c.nCoarse);
        EXPECT_EQ(writes[1].m_nValue, 0x060F | c.nCoarse);
        EXPECT_EQ(writes[3].m_nValue, 0x0100 | c.nFine);
        EXPECT_EQ(writes[4].m_nValue, 0x0300 | c.nFine);
        EXPECT_EQ(settings.m_nGain1, c.nGain);
        EXPECT_EQ(settings.m_nGain2, c.nGain);
    }
}

TEST(Protocol, InvalidGainIsResetToZeroAndCodedAsZero) {
    // Odd values, 38 and 40 above the top gain of 36, negatives and both int extremes all fail.
    const int32_t invalid[] = {13, 40, -2, 38, 1, 35, 37, INT_MIN, INT_MAX};
    for (int32_t nGain : invalid) {
        SCOPED_TRACE(nGain);
        EXPECT_FALSE(IsValidGain(nGain));
        EXPECT_FALSE(CodeGain(nGain));

        // Only the invalid channel is reset; the other keeps its gain.
        DeviceSettings settings = Settings(nGain, 20, 0, false);
        // With gain 1 reset to 0, the first mode word has no coarse bits (0x040F) and fine byte
        // 0xC3, while channel 2 at 20 keeps fine byte 0xC7.
        const InputPathWrites writes = BuildInputPathWrites(&settings, FineWords::Include);
        EXPECT_EQ(settings.m_nGain1, 0);
        EXPECT_EQ(settings.m_nGain2, 20);
        EXPECT_EQ(writes[0].m_nValue, 0x040F);
        EXPECT_EQ(writes[3].m_nValue, 0x01C3);
        EXPECT_EQ(writes[4].m_nValue, 0x03C7);

        // Repeats with channel 2 invalid; using Omit shows that the reset happens even when no
        // fine words are built.
        settings = Settings(20, nGain, 0, false);
        BuildInputPathWrites(&settings, FineWords::Omit);
        EXPECT_EQ(settings.m_nGain1, 20);
        EXPECT_EQ(settings.m_nGain2, 0);
    }
}

TEST(Protocol, ModeWordsByInputModeAndOption) {
    struct Case {
        int32_t nMode;
        ModeWords optionClear;
        ModeWords optionSet;
    };
    // Only modes 2 to 5 change anything: mode 3 sets 0x80 in both words, and modes 4 and 5 set it
    // in the second word only. With the option set, select is 3 for modes 2 and 5, 0 for mode 3,
    // and 1 for the rest.
    const Case cases[] = {
        {2, {0x040F, 0x060F, 0}, {0x040F, 0x060F, 3}},
        {3, {0x048F, 0x068F, 0}, {0x048F, 0x068F, 0}},
        {4, {0x040F, 0x068F, 0}, {0x040F, 0x068F, 1}},
        {5, {0x040F, 0x068F, 0}, {0x040F, 0x068F, 3}},
        {0, {0x040F, 0x060F, 0}, {0x040F, 0x060F, 1}},
        {1, {0x040F, 0x060F, 0}, {0x040F, 0x060F, 1}},
        {6, {0x040F, 0x060F, 0}, {0x040F, 0x060F, 1}},
        {-1, {0x040F, 0x060F, 0}, {0x040F, 0x060F, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMode);
        EXPECT_EQ(ModeWordsFor(c.nMode, false), c.optionClear);
        EXPECT_EQ(ModeWordsFor(c.nMode, true), c.optionSet);
    }
}

TEST(Protocol, CaptureThreadInputPathWrites) {
    // Gain 20 codes as coarse 0x30 and fine 0xC7. Mode 4 words 0x040F and 0x068F with 0x30 OR'd in
    // give 0x043F and 0x06BF on register 1, the option gives select 1 on register 7, and the fine
    // words are 0x01C7 and 0x03C7.
    DeviceSettings settings = Settings(20, 20, 4, true);
    EXPECT_EQ(
        Writes(BuildInputPathWrites(&settings, FineWords::Include)),
        (std::vector<RegisterWrite>{{1, 0x043F}, {1, 0x06BF}, {7, 1}, {1, 0x01C7}, {1, 0x03C7}}));
    EXPECT_EQ(Writes(BuildInputPathWrites(&settings, FineWords::Omit)),
              (std::vector<RegisterWrite>{{1, 0x043F}, {1, 0x06BF}, {7, 1}}));
}

TEST(Protocol, CaptureFormatPayload) {
    struct Case {
        const char* name;
        int32_t nMode;
        bool bCapture;
        uint8_t nByte1;
        uint8_t nByte2;
        int32_t nBlockLength;
        CaptureFormatPayload expected;
    };
    // The payload is 12 bytes: the capture word little-endian in bytes 0 to 3 (1, or 2 when
    // capturing), the channel bytes at 4 and 5 (swapped in mode 3), zeros at 6 and 7, and the
    // block length little-endian in 8 to 11, so 4410 = 0x113A gives 0x3A, 0x11, 0, 0.
    const Case cases[] = {
        {"mode 4", 4, false, 1, 1, 4410, {1, 0, 0, 0, 1, 1, 0, 0, 0x3A, 0x11, 0, 0}},
        {"capturing", 4, true, 1, 1, 4410, {2, 0, 0, 0, 1, 1, 0, 0, 0x3A, 0x11, 0, 0}},
        {"distinct bytes",
         2,
         false,
         0x12,
         0x34,
         4410,
         {1, 0, 0, 0, 0x12, 0x34, 0, 0, 0x3A, 0x11, 0, 0}},
        {"mode 3 swaps bytes",
         3,
         true,
         0x12,
         0x34,
         4410,
         {2, 0, 0, 0, 0x34, 0x12, 0, 0, 0x3A, 0x11, 0, 0}},
        {"all length bytes", 0, false, 0, 0, 0x01020304, {1, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1}},
        {"negative length", 0, false, 0, 0, -2, {1, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSettings settings = Settings(0, 0, c.nMode, true);
        settings.m_bCaptureFlag = c.bCapture;
        settings.m_nChannel1Setting = c.nByte1;
        settings.m_nChannel2Setting = c.nByte2;
        settings.m_nBlockSamples = c.nBlockLength;
        const CaptureFormatPayload payload = BuildCaptureFormat(settings);
        EXPECT_EQ(payload, c.expected);

        // Parsing reads the bytes as laid out, so in mode 3 m_nFirstByte holds the second channel
        // setting.
        const std::optional<CaptureFormat> parsed = ParseCaptureFormat(payload);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->m_nCaptureWord, c.bCapture ? 2u : 1u);
        EXPECT_EQ(parsed->m_nFirstByte, c.expected[4]);
        EXPECT_EQ(parsed->m_nSecondByte, c.expected[5]);
        EXPECT_EQ(parsed->m_nBlockSamples, c.nBlockLength);
    }
}

TEST(Protocol, ParseRejectsWrongPayloadSize) {
    // Sizes one below and one above the 12-byte payload must both be rejected.
    const std::vector<uint8_t> shortPayload(11, 0);
    const std::vector<uint8_t> longPayload(13, 0);
    EXPECT_FALSE(ParseCaptureFormat(shortPayload));
    EXPECT_FALSE(ParseCaptureFormat(longPayload));
}

TEST(Protocol, BlockReadSlotsTradePlacesInModeThree) {
    // The two buffers differ in size so that a swap of sizes shows up, not only a swap of
    // pointers.
    std::byte first[8];
    std::byte second[4];
    for (int32_t nMode : {0, 2, 4, 5}) {
        SCOPED_TRACE(nMode);
        const BlockReadSlots slots = ArrangeBlockRead(nMode, first, second);
        EXPECT_EQ(slots.m_input.data(), first);
        EXPECT_EQ(slots.m_input.size(), sizeof first);
        EXPECT_EQ(slots.m_output.data(), second);
        EXPECT_EQ(slots.m_output.size(), sizeof second);
    }
    // Mode 3 exchanges both the pointers and the sizes of the two spans.
    const BlockReadSlots swapped = ArrangeBlockRead(3, first, second);
    EXPECT_EQ(swapped.m_input.data(), second);
    EXPECT_EQ(swapped.m_input.size(), sizeof second);
    EXPECT_EQ(swapped.m_output.data(), first);
    EXPECT_EQ(swapped.m_output.size(), sizeof first);
}
