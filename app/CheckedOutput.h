// Standard output that never loses a result unseen. Every write is checked:
// the first that fails says so in one line on standard error, and the
// program's exit status says it too (kExitOutputFailed, or 128 + SIGPIPE
// when the reader went away, as other tools end in a pipeline). Text
// printed through stdio's stdout by code that does not know of this (the
// device list) is checked when it is flushed.
#pragma once

#include <cstdio>
#include <string_view>

// The exit status of a run whose standard output could not be written
// (a full disk, a closed descriptor, an I/O error).
inline constexpr int kExitOutputFailed = 74;

class CCheckedOutput {
public:
    // pOut is written to, pErr takes the one line about a failure.
    CCheckedOutput(std::FILE* pOut, std::FILE* pErr) : m_pOut(pOut), m_pErr(pErr) {}

    // The descriptor was closed when the program started (and now holds
    // /dev/null only so that no other file takes its number): every write
    // of something fails, as it would have; a run that printed nothing
    // keeps its status.
    void MarkClosedAtStart() { m_bClosedAtStart = true; }
    // Writes and flushes text; false when this or an earlier write failed.
    bool Write(std::string_view text);
    // Flushes what stdio still holds; false when anything written failed.
    bool Flush();
    // Whether a write failed, and whether because the reader went away.
    bool Failed() const { return m_nErrno != 0; }
    bool ReaderGone() const;
    // nExitCode as it stands after the output: a failed write turns success
    // or "no lag" into the output's own status, since the caller could not
    // read what was found; configuration errors and signals keep theirs.
    int ExitCode(int nExitCode);

private:
    void Fail(int nErrno);

    std::FILE* m_pOut;
    std::FILE* m_pErr;
    int m_nErrno = 0;
    bool m_bClosedAtStart = false;
};

// The program's standard output; marked closed when GuardStandardDescriptors
// found it closed.
CCheckedOutput& StandardOutput();

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later (the instance's lock) takes its place and
// receives what is printed. False when one could not be opened.
bool GuardStandardDescriptors();

// A write to a pipe whose reader has gone fails with EPIPE instead of
// killing the process, so that a run can still release what it holds and
// end with 128 + SIGPIPE.
void ReportBrokenPipes();
