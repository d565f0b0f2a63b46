// A fake "KTX1:" driver for the device object's tests: it records every
// request in order (code, input bytes, sizes, whether a byte count was
// asked for, and the buffer addresses) and answers like a small analyser.
//
// Implements: a register file that reads back what was written (so the
// watchdog reads the marker back) and can be cleared as by a hardware
// reset; watchdog reads that can be made to fail; a status register that
// can answer without filling the value; an information text, possibly one
// with no terminator; a 52-byte information block; block reads that fill
// the input slot with kInputFill and the output slot with kOutputFill, or
// block until the file is cancelled; opens that can be refused.
// Lacks: size checks (it records what it was given) and any timing.
#pragma once

#include "platform/devio/StreamDriver.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct RecordedCall {
    int nFile; // 1 for the first file opened, 2 for the next, ...
    DWORD dwCode;
    std::vector<BYTE> input; // the bytes, except for block reads
    DWORD nInSize;
    DWORD nOutSize;
    bool bAskedCount;
    const BYTE* pIn;
    const BYTE* pOut;
};

// "80002404 in[0F 04] out0", "80002808 in8820 out8820 +n": one line per
// request, so that a sequence compares and prints as a list of strings.
std::string Describe(const RecordedCall& call);

class CRecordingDriver final : public CStreamDriver,
                               public std::enable_shared_from_this<CRecordingDriver> {
public:
    static constexpr int16_t kInputFill = 0x1111;
    static constexpr int16_t kOutputFill = 0x2222;

    std::unique_ptr<CStreamFile> OpenFile(DWORD dwAccess, DWORD dwShareMode) override;

    // Knobs.
    void SetRefuseOpen(bool bRefuse);
    void SetWatchdogReadFails(bool bFail);
    void SetBlockReads(bool bBlock);
    void SetStatus(std::optional<uint16_t> nStatus); // nullopt: succeed, fill nothing
    void SetUnterminatedInfoText(bool bUnterminated);
    void SimulateReset(); // every register reads 0

    // Observations.
    std::vector<RecordedCall> Calls() const;
    // The calls as Describe lines, leaving out the watchdog's reads.
    std::vector<std::string> Lines() const;
    void ClearCalls();
    int OpenAttempts() const;
    int LiveFiles() const; // opened and not yet closed or cancelled

    // Waits (real time, generously) until pred holds over the calls.
    bool WaitFor(const std::function<bool(const std::vector<RecordedCall>&)>& pred,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool WaitForBlockedRead() const;
    // Until nCount watchdog-marker writes have been recorded since the last
    // ClearCalls: the marker is the last write of a set-up.
    bool WaitForSetUps(int nCount) const;

    // Called by the files.
    BOOL Answer(int nFile, DWORD dwCode, BYTE* pIn, DWORD nIn, BYTE* pOut, DWORD nOut,
                DWORD* pReturned, const bool& bCancelled, std::unique_lock<std::mutex>& lock);
    void FileEnded();
    std::mutex& Mutex() const { return m_mutex; }
    std::condition_variable& Condition() const { return m_cv; }

private:
    BOOL AnswerLocked(DWORD dwCode, BYTE* pIn, DWORD nIn, BYTE* pOut, DWORD nOut, DWORD* pReturned);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<RecordedCall> m_calls;
    std::array<uint16_t, 16> m_registers{};
    int m_nOpenAttempts = 0;
    int m_nLiveFiles = 0;
    int m_nBlockedReads = 0;
    bool m_bRefuseOpen = false;
    bool m_bWatchdogFails = false;
    bool m_bBlockReads = false;
    bool m_bUnterminatedText = false;
    std::optional<uint16_t> m_nStatus = 0;
};
