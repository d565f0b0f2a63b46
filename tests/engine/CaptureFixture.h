// An engine whose capture thread runs against a scripted
// "KTX1:", set up and waiting for its first block.
#pragma once

#include "ScriptedDriver.h"
#include "engine/MeasureEngine.h"
#include "platform/devio/DevIo.h"
#include "tests/support/EngineProbe.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

inline Block Filled(int16_t value) {
    Block b;
    b.fill(value);
    return b;
}

class CaptureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ActivateStreamDevice(u"KTX1:", m_pDriver, DEVCLASS_STREAM_DRIVER));
        m_pEngine = std::make_unique<CMeasureEngine>();
        ASSERT_TRUE(m_pEngine->StartCaptureThread());
        ASSERT_TRUE(m_pDriver->WaitForReads(0)); // set up, first read waiting
    }

    void TearDown() override {
        // Let every read return so that the thread sees the stop request.
        m_pDriver->SetMode(CScriptedDriver::Mode::Fail);
        Engine().m_bMeasuring = false;
        m_pEngine.reset();
        DeactivateStreamDevice(u"KTX1:");
    }

    // Feeds blocks in a capture window of their own and returns once all
    // are in the histories.
    void Measure(const std::vector<std::pair<Block, Block>>& blocks) {
        Engine().m_capture.Begin();
        Feed(blocks);
        Engine().m_capture.End();
    }

    void Feed(const std::vector<std::pair<Block, Block>>& blocks) {
        const int nBefore = m_pDriver->ReadsReturned();
        for (const auto& [b1, b2] : blocks) {
            m_pDriver->Push(b1, b2);
        }
        ASSERT_TRUE(m_pDriver->WaitForReads(nBefore + static_cast<int>(blocks.size())));
    }

    EngineProbe Engine() const { return EngineProbe(*m_pEngine); }

    std::vector<int16_t> History(int nChannel) {
        std::lock_guard guard(Engine().m_lock);
        const int16_t* p = nChannel == 1 ? Engine().m_history1 : Engine().m_history2;
        return std::vector<int16_t>(p, p + kHistorySamples);
    }

    std::shared_ptr<CScriptedDriver> m_pDriver = std::make_shared<CScriptedDriver>();
    std::unique_ptr<CMeasureEngine> m_pEngine;
};
