/*
 * Plays the window host without a display, keeping the window's title, size, last frame and open
 * state in memory under one mutex. Present stores each frame, counts it and wakes waiters, then
 * calls an optional observer; Inject and Tap queue events from any thread, which PollEvent hands
 * out first in, first out. WaitUntil sleeps until a deadline, a Wake or a queued event. The
 * remaining methods report what the program did (presents, raises, boxes, clipboard) for tests to
 * check.
 */
#include "drivers/headless/HeadlessHost.h"

#include "platform/clock/Clock.h"

#include <chrono>
#include <cstdio>

bool CHeadlessHost::Connect(std::string&) {
    return true;
}

bool CHeadlessHost::Open(const HostWindowSpec& spec, std::string&) {
    std::lock_guard guard(m_mutex);
    m_title = spec.title;
    m_nWidth = spec.nWidth;
    m_nHeight = spec.nHeight;
    m_bOpen = true;
    return true;
}

void CHeadlessHost::Show() {}

void CHeadlessHost::Close() {
    std::lock_guard guard(m_mutex);
    m_bOpen = false;
    m_changed.notify_all();
}

void CHeadlessHost::Raise() {
    std::lock_guard guard(m_mutex);
    ++m_nRaised;
}

void CHeadlessHost::SetTitle(const std::string& title) {
    std::lock_guard guard(m_mutex);
    m_title = title;
}

void CHeadlessHost::Present(const HostImage& image) {
    std::function<void()> observer;
    {
        std::lock_guard guard(m_mutex);
        // Width is widened before multiplying so the pixel count cannot overflow int; a 640 by 480
        // frame copies 307200 pixels.
        m_screen.assign(image.pPixels,
                        image.pPixels + static_cast<ptrdiff_t>(image.nWidth) * image.nHeight);
        m_nWidth = image.nWidth;
        m_nHeight = image.nHeight;
        ++m_nPresents;
        observer = m_observer;
        m_changed.notify_all();
    }
    // Called after the mutex is released, so the observer can call Screen or PresentCount without
    // deadlocking on the non-recursive mutex.
    if (observer) {
        observer();
    }
}

bool CHeadlessHost::PollEvent(HostEvent& event) {
    std::lock_guard guard(m_mutex);
    if (m_events.empty()) {
        return false;
    }
    event = m_events.front();
    m_events.pop_front();
    return true;
}

void CHeadlessHost::WaitUntil(int64_t nDeadlineNs) {
    std::unique_lock lock(m_mutex);
    // Returns at once if an event is already queued; clearing m_bWoken afterwards means one Wake
    // ends only one wait.
    PlatformClock::WaitUntil(m_changed, lock, nDeadlineNs,
                             [&] { return m_bWoken || !m_events.empty(); });
    m_bWoken = false;
}

void CHeadlessHost::Wake() {
    std::lock_guard guard(m_mutex);
    m_bWoken = true;
    m_changed.notify_all();
}

int CHeadlessHost::ShowMessageBox(const std::string& text, UINT) {
    {
        std::lock_guard guard(m_mutex);
        m_boxes.push_back(text);
    }
    std::string line = text;
    // Line breaks become spaces so the box stays one line on standard error.
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    line += '\n';
    (void)std::fwrite(line.data(), 1, line.size(), stderr); // nothing to do if stderr is gone
    return 1;                                               // IDOK: nobody can press a button
}

bool CHeadlessHost::SetClipboardText(const std::string& text) {
    std::lock_guard guard(m_mutex);
    m_clipboard = text;
    return true;
}

std::string CHeadlessHost::ClipboardText() const {
    std::lock_guard guard(m_mutex);
    return m_clipboard;
}

void CHeadlessHost::Inject(const HostEvent& event) {
    std::lock_guard guard(m_mutex);
    m_events.push_back(event);
    m_changed.notify_all();
}

void CHeadlessHost::Tap(int x, int y) {
    HostEvent event;
    event.kind = HostEvent::Kind::ButtonDown;
    event.x = x;
    event.y = y;
    // Both events are queued under one lock, so PollEvent never sees the press without its
    // release.
    std::lock_guard guard(m_mutex);
    m_events.push_back(event);
    event.kind = HostEvent::Kind::ButtonUp;
    m_events.push_back(event);
    m_changed.notify_all();
}

int CHeadlessHost::PresentCount() const {
    std::lock_guard guard(m_mutex);
    return m_nPresents;
}

// Uses wall-clock wait_for rather than the platform clock; pass PresentCount() read before the
// action that should draw.
bool CHeadlessHost::WaitForPresentAfter(int nCount, int nTimeoutMs) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(nTimeoutMs),
                              [&] { return m_nPresents > nCount; });
}

std::vector<uint32_t> CHeadlessHost::Screen(int& nWidth, int& nHeight) const {
    std::lock_guard guard(m_mutex);
    nWidth = m_nWidth;
    nHeight = m_nHeight;
    return m_screen;
}

bool CHeadlessHost::IsOpen() const {
    std::lock_guard guard(m_mutex);
    return m_bOpen;
}

int CHeadlessHost::RaiseCount() const {
    std::lock_guard guard(m_mutex);
    return m_nRaised;
}

std::string CHeadlessHost::Title() const {
    std::lock_guard guard(m_mutex);
    return m_title;
}

std::vector<std::string> CHeadlessHost::Boxes() const {
    std::lock_guard guard(m_mutex);
    return m_boxes;
}

void CHeadlessHost::SetPresentObserver(std::function<void()> observer) {
    std::lock_guard guard(m_mutex);
    m_observer = std::move(observer);
}
