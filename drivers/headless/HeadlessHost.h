// The window host without a display: the top-level window lives in memory.
// Tests and scripts inject taps and keys and read the last presented frame
// as pixels (a run without a display writes them as a PNG). Message boxes
// are one line on standard error, answered with their first button. The clipboard is kept in memory
// for tests to read.
#pragma once

#include "platform/window/WindowHost.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CHeadlessHost final : public CWindowHost {
public:
    bool Connect(std::string& error) override;
    bool Open(const HostWindowSpec& spec, std::string& error) override;
    void Show() override;
    void Close() override;
    void Raise() override;
    void SetTitle(const std::string& title) override;
    void Present(const HostImage& image) override;
    bool PollEvent(HostEvent& event) override;
    void WaitUntil(int64_t nDeadlineNs) override;
    void Wake() override;
    int ShowMessageBox(const std::string& text, UINT nType) override;
    bool SetClipboardText(const std::string& text) override;
    bool WatchesEveryFrame() const override { return true; }

    // From any thread.
    void Inject(const HostEvent& event);
    void Tap(int x, int y); // down and up at one point
    int PresentCount() const;
    // Waits (real time) until more than nCount frames were presented.
    bool WaitForPresentAfter(int nCount, int nTimeoutMs) const;
    // The last presented frame (empty before the first).
    std::vector<uint32_t> Screen(int& nWidth, int& nHeight) const;
    bool IsOpen() const;
    int RaiseCount() const;
    std::string Title() const;
    // What the program last put on the clipboard (empty: nothing yet).
    std::string ClipboardText() const;
    // The boxes shown so far, in order.
    std::vector<std::string> Boxes() const;
    // Called on the UI thread inside each Present, after the frame is kept.
    void SetPresentObserver(std::function<void()> observer);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<HostEvent> m_events;
    bool m_bWoken = false;
    bool m_bOpen = false;
    int m_nRaised = 0;
    int m_nPresents = 0;
    std::string m_title;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<uint32_t> m_screen;
    std::vector<std::string> m_boxes;
    std::string m_clipboard;
    std::function<void()> m_observer;
};
