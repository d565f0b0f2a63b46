/*
 * A fake stream driver for tests. Each opened file passes its IoControl requests to the shared
 * driver, which records them under one mutex, can hold block reads until they are released or
 * cancelled, and then answers from a small register file and fixed fills. Every state change calls
 * notify_all, so test threads waiting on calls, blocked reads or counts re-check their conditions.
 */
#include "RecordingDriver.h"

#include "device/protocol/Protocol.h"
#include "platform/kernel/Kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// File numbers come from the open-attempt count, so refused opens use up a number: after one
// refused open, the next file gets 2.
class CRecordingFile final : public CStreamFile {
public:
    CRecordingFile(std::shared_ptr<CRecordingDriver> pDriver, int nFile)
        : m_pDriver(std::move(pDriver)), m_nFile(nFile) {}

    // A file dropped without Cancel still lowers the live count, and the flag in Cancel makes sure
    // it is lowered only once.
    ~CRecordingFile() override { Cancel(); }

    BOOL IoControl(DWORD dwCode, BYTE* pIn, DWORD nIn, BYTE* pOut, DWORD nOut,
                   DWORD* pReturned) override {
        // This is a unique_lock because Answer may wait on the condition variable, which releases
        // and re-takes it.
        std::unique_lock lock(m_pDriver->Mutex());
        // Once a file is cancelled, its requests fail without being recorded.
        if (m_bCancelled) {
            SetLastError(ERROR_DEVICE_NOT_CONNECTED);
            return FALSE;
        }
        // The flag is passed by reference so that a blocked read sees Cancel set it.
        return m_pDriver->Answer(m_nFile, dwCode, pIn, nIn, pOut, nOut, pReturned, m_bCancelled,
                                 lock);
    }

    void Cancel() override {
        {
            std::lock_guard guard(m_pDriver->Mutex());
            if (m_bCancelled) {
                return;
            }
            m_bCancelled = true;
        }
        // The guard must be released first, because FileEnded locks the same non-recursive mutex;
        // its notify_all wakes a read of this file blocked in Answer.
        m_pDriver->FileEnded();
    }

private:
    const std::shared_ptr<CRecordingDriver> m_pDriver;
    const int m_nFile;
    bool m_bCancelled = false; // guarded by the driver's mutex
};

bool IsWatchdogRead(const RecordedCall& call) {
    return call.dwCode == Ktx::RegisterReadCode(Ktx::kRegisterWatchdog);
}

bool IsMarkerWrite(const RecordedCall& call) {
    // The marker goes low byte first, the same order in which AnswerLocked decodes register
    // writes.
    const BYTE marker[] = {Ktx::kWatchdogMarker & 0xFF, Ktx::kWatchdogMarker >> 8};
    return call.dwCode == Ktx::RegisterWriteCode(Ktx::kRegisterWatchdog) &&
           call.input == std::vector<BYTE>(std::begin(marker), std::end(marker));
}

void Fill(BYTE* p, DWORD nBytes, int16_t nValue) {
    // Only whole 16-bit values are written, in host byte order. For nBytes 5, offsets 0 and 2 are
    // filled and byte 4 is left as it was; 0 or 1 bytes write nothing.
    for (DWORD i = 0; i + 1 < nBytes; i += 2) {
        std::memcpy(p + i, &nValue, 2);
    }
}

} // namespace

std::string Describe(const RecordedCall& call) {
    char text[64];
    std::snprintf(text, sizeof text, "%08X ", call.dwCode);
    std::string line = text;
    // Block-read input bytes are not recorded, so only their size is shown.
    if (call.dwCode == Ktx::kCodeReadBlock) {
        line += "in" + std::to_string(call.nInSize);
    } else {
        line += "in[";
        for (size_t i = 0; i < call.input.size(); ++i) {
            std::snprintf(text, sizeof text, i == 0 ? "%02X" : " %02X", call.input[i]);
            line += text;
        }
        line += "]";
    }
    line += " out" + std::to_string(call.nOutSize);
    if (call.bAskedCount) {
        line += " +n";
    }
    return line;
}

std::unique_ptr<CStreamFile> CRecordingDriver::OpenFile(DWORD, DWORD) {
    std::lock_guard guard(m_mutex);
    // The attempt is counted and announced before the refusal check, so refused opens also wake
    // waiters.
    ++m_nOpenAttempts;
    m_cv.notify_all();
    if (m_bRefuseOpen) {
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    ++m_nLiveFiles;
    // shared_from_this needs the driver to be owned by a shared_ptr.
    return std::make_unique<CRecordingFile>(shared_from_this(), m_nOpenAttempts);
}

void CRecordingDriver::SetRefuseOpen(bool bRefuse) {
    std::lock_guard guard(m_mutex);
    m_bRefuseOpen = bRefuse;
}

void CRecordingDriver::SetWatchdogReadFails(bool bFail) {
    std::lock_guard guard(m_mutex);
    m_bWatchdogFails = bFail;
}

void CRecordingDriver::SetBlockReads(bool bBlock) {
    std::lock_guard guard(m_mutex);
    m_bBlockReads = bBlock;
    // Waking the waiters lets blocked reads go on once blocking is turned off.
    m_cv.notify_all();
}

void CRecordingDriver::SetStatus(std::optional<uint16_t> nStatus) {
    std::lock_guard guard(m_mutex);
    m_nStatus = nStatus;
}

void CRecordingDriver::SetUnterminatedInfoText(bool bUnterminated) {
    std::lock_guard guard(m_mutex);
    m_bUnterminatedText = bUnterminated;
}

void CRecordingDriver::SimulateReset() {
    std::lock_guard guard(m_mutex);
    m_registers.fill(0);
}

std::vector<RecordedCall> CRecordingDriver::Calls() const {
    std::lock_guard guard(m_mutex);
    return m_calls;
}

std::vector<std::string> CRecordingDriver::Lines() const {
    std::vector<std::string> lines;
    // Calls copies the list under the lock, so formatting runs without it.
    for (const RecordedCall& call : Calls()) {
        if (!IsWatchdogRead(call)) {
            lines.push_back(Describe(call));
        }
    }
    return lines;
}

void CRecordingDriver::ClearCalls() {
    std::lock_guard guard(m_mutex);
    m_calls.clear();
}

int CRecordingDriver::OpenAttempts() const {
    std::lock_guard guard(m_mutex);
    return m_nOpenAttempts;
}

int CRecordingDriver::LiveFiles() const {
    std::lock_guard guard(m_mutex);
    return m_nLiveFiles;
}

bool CRecordingDriver::WaitFor(const std::function<bool(const std::vector<RecordedCall>&)>& pred,
                               std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // wait_for returns the predicate's last value, which is false on timeout.
    return m_cv.wait_for(lock, limit, [&] { return pred(m_calls); });
}

bool CRecordingDriver::WaitForBlockedRead() const {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_nBlockedReads > 0; });
}

bool CRecordingDriver::WaitForSetUps(int nCount) const {
    return WaitFor([nCount](const std::vector<RecordedCall>& calls) {
        return std::count_if(calls.begin(), calls.end(), IsMarkerWrite) >= nCount;
    });
}

BOOL CRecordingDriver::Answer(int nFile, DWORD dwCode, BYTE* pIn, DWORD nIn, BYTE* pOut, DWORD nOut,
                              DWORD* pReturned, const bool& bCancelled,
                              std::unique_lock<std::mutex>& lock) {
    // Buffer addresses are kept so tests can check which buffers were passed.
    RecordedCall call{nFile, dwCode, {}, nIn, nOut, pReturned != nullptr, pIn, pOut};
    if (dwCode != Ktx::kCodeReadBlock && pIn != nullptr) {
        call.input.assign(pIn, pIn + nIn);
    }
    // The call is recorded before any blocking, so a waiter sees the read before it stalls.
    m_calls.push_back(std::move(call));
    m_cv.notify_all();
    if (dwCode == Ktx::kCodeReadBlock && m_bBlockReads) {
        ++m_nBlockedReads;
        m_cv.notify_all();
        // The wait releases the mutex, letting Cancel and SetBlockReads run.
        m_cv.wait(lock, [&] { return bCancelled || !m_bBlockReads; });
        --m_nBlockedReads;
        if (bCancelled) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return FALSE;
        }
    }
    return AnswerLocked(dwCode, pIn, nIn, pOut, nOut, pReturned);
}

void CRecordingDriver::FileEnded() {
    std::lock_guard guard(m_mutex);
    --m_nLiveFiles;
    m_cv.notify_all();
}

BOOL CRecordingDriver::AnswerLocked(DWORD dwCode, BYTE* pIn, DWORD nIn, BYTE* pOut, DWORD nOut,
                                    DWORD* pReturned) {
    DWORD nReturned = 0;
    if (dwCode == Ktx::kCodeReadBlock) {
        Fill(pIn, nIn, kInputFill);
        Fill(pOut, nOut, kOutputFill);
        nReturned = nOut;
    } else if (dwCode == Ktx::kCodeInformationText && nOut >= 2) {
        // Unterminated text fills all nOut/2 characters, so nOut 10 gives five 'A's and no zero.
        // The default text is truncated to nOut and is only zero-terminated by the memset when
        // nOut is above 32.
        const std::u16string text = m_bUnterminatedText ? std::u16string(nOut / 2, u'A')
                                                        : std::u16string(u"Recording driver");
        std::memset(pOut, 0, nOut);
        std::memcpy(pOut, text.data(), std::min<size_t>(nOut, 2 * text.size()));
        nReturned = nOut;
    } else if (dwCode == Ktx::kCodeInformationBlock) {
        for (DWORD i = 0; i < nOut; ++i) {
            // The bytes run 1, 2, 3 and wrap after 255.
            pOut[i] = static_cast<BYTE>(i + 1);
        }
        nReturned = nOut;
    } else if (const auto nIndex = Ktx::RegisterIndexFromWriteCode(dwCode); nIndex && nIn == 2) {
        m_registers[static_cast<size_t>(*nIndex)] = static_cast<uint16_t>(pIn[0] | pIn[1] << 8);
    } else if (const auto nRead = Ktx::RegisterIndexFromReadCode(dwCode); nRead && nOut == 2) {
        if (*nRead == Ktx::kRegisterWatchdog && m_bWatchdogFails) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        std::optional<uint16_t> nValue = m_registers[static_cast<size_t>(*nRead)];
        if (*nRead == Ktx::kRegisterStatus) {
            // The status register answers from m_nStatus; nullopt succeeds with zero bytes
            // returned.
            nValue = m_nStatus;
        }
        if (nValue) {
            pOut[0] = static_cast<BYTE>(*nValue & 0xFF);
            pOut[1] = static_cast<BYTE>(*nValue >> 8);
            nReturned = 2;
        }
    } else if (dwCode != Ktx::kCodeSetCaptureFormat) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // The count is written only when the caller passed a pointer for it.
    if (pReturned != nullptr) {
        *pReturned = nReturned;
    }
    return TRUE;
}
