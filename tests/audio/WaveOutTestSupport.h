// What the wave-out thread's tests share: a recorder for message boxes and
// a fill callback that records who filled what.
#pragma once

#include "audio/OutputBuffer.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/kernel/Kernel.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

inline constexpr DWORD kWaitMs = 10000; // only a hang should reach it

class CBoxRecorder final : public CMessageBoxPresenter {
public:
    int Show(const CString& strText, UINT nType, UINT nIDHelp) override {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(strText.ToUtf8());
        m_types.push_back(nType);
        m_helpIds.push_back(nIDHelp);
        return IDOK;
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    std::vector<UINT> Types() {
        std::lock_guard lock(m_mutex);
        return m_types;
    }
    std::vector<UINT> HelpIds() {
        std::lock_guard lock(m_mutex);
        return m_helpIds;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::vector<UINT> m_types;
    std::vector<UINT> m_helpIds;
};

struct FillCall {
    DWORD dwThread;
    int32_t nSize;
};

// The fill context: every call is recorded; call number nEndOnCall (from 1)
// leaves the size at 0. The bytes get pattern(call, byte index).
class CFillRecorder {
public:
    static void Fill(OutputBuffer* pBuffer, void* pContext) {
        static_cast<CFillRecorder*>(pContext)->OnFill(*pBuffer);
    }

    std::vector<FillCall> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    int m_nEndOnCall = 0;
    // What each frame of call n (from 1) holds on both channels; null: zero.
    int16_t (*m_pfnValue)(int nCall, int nFrame) = nullptr;

private:
    void OnFill(OutputBuffer& buffer) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({GetCurrentThreadId(), buffer.m_nSize});
        const int nCall = static_cast<int>(m_calls.size());
        if (nCall == m_nEndOnCall) {
            buffer.m_nSize = 0;
            return;
        }
        const int nFrames = buffer.m_nSize / 4;
        for (int i = 0; i < nFrames; ++i) {
            const int16_t v = m_pfnValue != nullptr ? m_pfnValue(nCall, i) : 0;
            const int16_t frame[2] = {v, v};
            std::memcpy(buffer.m_pData + 4 * i, frame, sizeof frame);
        }
    }

    std::mutex m_mutex;
    std::vector<FillCall> m_calls;
};
