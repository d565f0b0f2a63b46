#include "app/CheckedOutput.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// What was said on the error stream.
std::string Said(std::FILE* pErr) {
    std::rewind(pErr);
    std::string text;
    for (int c = std::fgetc(pErr); c != EOF; c = std::fgetc(pErr)) {
        text += static_cast<char>(c);
    }
    return text;
}

TEST(CheckedOutput, DeliveredTextKeepsTheRunsOwnStatus) {
    std::FILE* pOut = std::tmpfile();
    std::FILE* pErr = std::tmpfile();
    ASSERT_NE(pOut, nullptr);
    ASSERT_NE(pErr, nullptr);
    CCheckedOutput out(pOut, pErr);
    EXPECT_TRUE(out.Write("1: 441 samples\n"));
    EXPECT_TRUE(out.Write(""));
    EXPECT_FALSE(out.Failed());
    for (const int nCode : {0, 1, 2, 130}) {
        EXPECT_EQ(out.ExitCode(nCode), nCode);
    }
    EXPECT_EQ(Said(pOut), "1: 441 samples\n");
    EXPECT_EQ(Said(pErr), "");
    (void)std::fclose(pOut);
    (void)std::fclose(pErr);
}

// A full device, and a descriptor that was closed at start: one line, said
// once, and a status that tells the caller the result never reached it.
TEST(CheckedOutput, AFailedWriteIsSaidOnceAndBecomesTheExitStatus) {
    struct Case {
        const char* pszWhat;
        bool bClosedAtStart;
        const char* pszLine;
    };
    const Case cases[] = {
        {"full", false, "tarvo: cannot write to standard output: No space left on device\n"},
        {"closed", true, "tarvo: cannot write to standard output: Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        std::FILE* pOut = std::fopen("/dev/full", "w");
        std::FILE* pErr = std::tmpfile();
        ASSERT_NE(pOut, nullptr);
        ASSERT_NE(pErr, nullptr);
        CCheckedOutput out(pOut, pErr);
        if (c.bClosedAtStart) {
            out.MarkClosedAtStart();
        }
        EXPECT_FALSE(out.Write("1: 441 samples\n")) << c.pszWhat;
        EXPECT_FALSE(out.Write("2: 441 samples\n")) << c.pszWhat;
        EXPECT_TRUE(out.Failed()) << c.pszWhat;
        EXPECT_FALSE(out.ReaderGone()) << c.pszWhat;
        EXPECT_EQ(out.ExitCode(0), kExitOutputFailed) << c.pszWhat;
        EXPECT_EQ(out.ExitCode(1), kExitOutputFailed) << c.pszWhat;
        EXPECT_EQ(out.ExitCode(2), 2) << "a configuration error keeps its status";
        EXPECT_EQ(out.ExitCode(143), 143) << "a signal keeps its status";
        EXPECT_EQ(Said(pErr), c.pszLine) << c.pszWhat;
        (void)std::fclose(pOut); // stdio holds nothing more to write
        (void)std::fclose(pErr);
    }
}

// A run that printed nothing (refused before its first line) keeps its
// status, even with standard output closed at start.
TEST(CheckedOutput, NothingPrintedIsNothingLost) {
    std::FILE* pOut = std::fopen("/dev/null", "w");
    std::FILE* pErr = std::tmpfile();
    ASSERT_NE(pOut, nullptr);
    ASSERT_NE(pErr, nullptr);
    CCheckedOutput out(pOut, pErr);
    out.MarkClosedAtStart();
    EXPECT_TRUE(out.Write(""));
    EXPECT_EQ(out.ExitCode(1), 1);
    EXPECT_EQ(Said(pErr), "");
    std::fputs("hw:CARD=USB,DEV=0\n", pOut); // then printed through stdio
    EXPECT_EQ(out.ExitCode(0), kExitOutputFailed);
    EXPECT_EQ(Said(pErr), "tarvo: cannot write to standard output: Bad file descriptor\n");
    (void)std::fclose(pOut);
    (void)std::fclose(pErr);
}

// Text printed through stdio by code that knows nothing of the check (the
// device list) fails when it is flushed.
TEST(CheckedOutput, TextPrintedThroughStdioIsCheckedWhenFlushed) {
    std::FILE* pOut = std::fopen("/dev/full", "w");
    std::FILE* pErr = std::tmpfile();
    ASSERT_NE(pOut, nullptr);
    ASSERT_NE(pErr, nullptr);
    CCheckedOutput out(pOut, pErr);
    std::fputs("hw:CARD=USB,DEV=0\n", pOut);
    EXPECT_EQ(out.ExitCode(0), kExitOutputFailed);
    EXPECT_EQ(Said(pErr), "tarvo: cannot write to standard output: No space left on device\n");
    (void)std::fclose(pOut);
    (void)std::fclose(pErr);
}

// A reader that went away wanted no more: nothing is said, and the status
// is the one a pipeline's writer ends with.
TEST(CheckedOutput, AReaderThatLeftEndsTheRunAsSigpipeWould) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(close(fds[0]), 0);
    std::FILE* pOut = fdopen(fds[1], "w");
    std::FILE* pErr = std::tmpfile();
    ASSERT_NE(pOut, nullptr);
    ASSERT_NE(pErr, nullptr);
    CCheckedOutput out(pOut, pErr);
    EXPECT_FALSE(out.Write("1: 441 samples\n"));
    EXPECT_TRUE(out.ReaderGone());
    EXPECT_EQ(out.ExitCode(0), 128 + SIGPIPE);
    EXPECT_EQ(Said(pErr), "");
    (void)std::fclose(pOut);
    (void)std::fclose(pErr);
    (void)std::signal(SIGPIPE, previous);
}

// A closed descriptor 0-2 is opened on /dev/null before anything else, so
// that the next file opened does not take its number.
TEST(CheckedOutputDeathTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        EXPECT_EXIT(
            {
                (void)close(fd);
                const bool bGuarded = GuardStandardDescriptors();
                const int nNext = open("/proc/self/status", O_RDONLY);
                char szTarget[64] = {};
                const std::string link = "/proc/self/fd/" + std::to_string(fd);
                (void)!readlink(link.c_str(), szTarget, sizeof szTarget - 1);
                _exit(bGuarded && nNext > 2 && std::string(szTarget) == "/dev/null" ? 7 : 8);
            },
            ::testing::ExitedWithCode(7), "")
            << "descriptor " << fd;
    }
}

} // namespace
