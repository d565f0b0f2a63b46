/*
 * Tests the file helpers against real files in a fresh temporary folder. It covers bounded reads
 * of regular files, replacing a target through a second file that only a commit moves into place,
 * a PNG write that fails on a full disk, the choice of a private output path, and quoting of
 * outside strings for messages. Each test counts the folder's entries at the end, so any leftover
 * temporary file shows up as an extra entry.
 */
#include "platform/file/BoundedFile.h"
#include "platform/file/PrivateFile.h"
#include "platform/file/ReplacingFile.h"
#include "platform/png/Png.h"
#include "platform/text/Quote.h"
#include "tests/support/TempFolder.h"

#include <csignal>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The stream is opened, written and closed in one expression, and a failure is not reported, so
// tests check what they read back instead.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// A missing or unreadable file gives an empty string, because nothing is inserted from a stream
// that failed to open.
std::string ReadText(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

// With a limit of 16, files of 3 and exactly 16 bytes are read whole, and 17 bytes is TooLarge. A
// FIFO, the folder itself (tmp / "") and a device are all NotRegular, and a missing file is
// CannotOpen.
TEST(ReadRegularFile, OnlyRegularFilesUpToTheLimit) {
    TempFolder tmp;
    WriteText(tmp / "small", "abc");
    WriteText(tmp / "limit", std::string(16, 'x'));
    WriteText(tmp / "over", std::string(17, 'x'));
    ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0); // no writer: must not wait
    const struct {
        std::string path;
        ReadFileError eError;
        size_t nSize;
    } cases[] = {
        {tmp / "small", ReadFileError::None, 3},
        {tmp / "limit", ReadFileError::None, 16},
        {tmp / "over", ReadFileError::TooLarge, 0},
        {tmp / "fifo", ReadFileError::NotRegular, 0},
        {tmp / "", ReadFileError::NotRegular, 0},
        {"/dev/zero", ReadFileError::NotRegular, 0},
        {tmp / "missing", ReadFileError::CannotOpen, 0},
    };
    for (const auto& c : cases) {
        // Starting from "stale" shows that every outcome replaces the buffer: a failure must leave
        // it empty (nSize 0) and must not keep the old contents.
        std::string text = "stale";
        const ReadFileResult result = ReadRegularFile(c.path, 16, text);
        EXPECT_EQ(result.eError, c.eError) << c.path;
        EXPECT_EQ(text.size(), c.nSize) << c.path;
        // why is filled exactly when there is an error.
        EXPECT_EQ(result.why.empty(), c.eError == ReadFileError::None) << c.path;
    }
}

// A writer destroyed without Commit leaves the old contents in place. Only a committed one changes
// the target, and no extra file is left in either case.
TEST(ReplacingFile, TheTargetChangesOnlyWhenTheNewFileIsComplete) {
    TempFolder tmp;
    const std::string target = tmp / "out.png";
    WriteText(target, "old");
    std::string why;
    {
        CReplacingFile file; // abandoned before commit: the old file stays
        ASSERT_TRUE(file.Open(target, why)) << why;
        std::fputs("half", file.Stream());
    }
    EXPECT_EQ(ReadText(target), "old");
    // Only out.png remains, so the abandoned writer removed the file it had opened.
    EXPECT_EQ(tmp.Entries(), 1);
    CReplacingFile file;
    ASSERT_TRUE(file.Open(target, why)) << why;
    std::fputs("new", file.Stream());
    ASSERT_TRUE(file.Commit(why)) << why;
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(tmp.Entries(), 1);
}

// A folder, a FIFO and a symlink are each refused by Open. The link is refused even though it
// points at a regular file, and each entry is still the same kind of entry afterward.
TEST(ReplacingFile, ATargetThatIsNotARegularFileIsRefusedAndKept) {
    TempFolder tmp;
    ASSERT_EQ(mkdir((tmp / "folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
    WriteText(tmp / "real", "kept");
    ASSERT_EQ(symlink((tmp / "real").c_str(), (tmp / "link").c_str()), 0);
    for (const char* pszName : {"folder", "fifo", "link"}) {
        CReplacingFile file;
        std::string why;
        EXPECT_FALSE(file.Open(tmp / pszName, why)) << pszName;
        EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
    }
    struct stat st {};
    EXPECT_TRUE(lstat((tmp / "folder").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_TRUE(lstat((tmp / "fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(lstat((tmp / "link").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadText(tmp / "real"), "kept");
    // The four entries are folder, fifo, real and link, with no temporary left behind.
    EXPECT_EQ(tmp.Entries(), 4);
}

TEST(ReplacingFile, AReplacedFileKeepsItsModeAndLongNamesFit) {
    TempFolder tmp;
    // 247 bytes: with a suffix made from it, the new file's name would pass
    // the 255 a name may have.
    const std::string longName = std::string(243, 'n') + ".png";
    struct Case {
        std::string name;
        mode_t mode;
    };
    // The cases cover owner-only, world-readable and group-readable modes, plus the long name
    // under the tightest mode.
    for (const Case& c : {Case{"private.png", 0600}, Case{"shared.png", 0644},
                          Case{"odd.png", 0640}, Case{longName, 0600}}) {
        const std::string target = tmp / c.name;
        WriteText(target, "old");
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        CReplacingFile file;
        std::string why;
        ASSERT_TRUE(file.Open(target, why)) << c.name.size() << " bytes: " << why;
        std::fputs("new", file.Stream());
        ASSERT_TRUE(file.Commit(why)) << why;
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        // Masking with 07777 compares the permission, setuid, setgid and sticky bits, leaving out
        // the file-type bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(ReadText(target), "new");
    }
    EXPECT_EQ(tmp.Entries(), 4);
}

// Writes a PNG of noise (it does not compress) under a file size limit
// that stands in for a full disk, prints the error and ends: 0 when the
// write failed as it must.
[[noreturn]] void WriteNoiseBeyondTheSizeLimit(const std::string& target) {
    (void)std::signal(SIGXFSZ, SIG_IGN);
    // Because SIGXFSZ is ignored above, writing past 256 bytes fails with EFBIG ("File too large")
    // instead of ending the process. 64×64 noise pixels cannot fit in 256 bytes.
    const rlimit limit{256, 256};
    (void)setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<uint32_t> pixels(64U * 64U);
    uint32_t nSeed = 1;
    for (uint32_t& pixel : pixels) {
        // This linear congruential step gives each pixel the top 24 bits of the new seed.
        nSeed = nSeed * 1664525U + 1013904223U;
        pixel = nSeed >> 8;
    }
    std::string error;
    const bool bWritten = WritePng(target, pixels.data(), 64, 64, error);
    std::fprintf(stderr, "%s\n", error.c_str());
    // The exit code is inverted: 0 when WritePng failed as intended, 1 when it wrote the file.
    std::exit(bWritten ? 1 : 0);
}

TEST(WritePng, AFailedWriteNamesItsCause) {
    TempFolder tmp;
    const std::string target = tmp / "screen.png";
    // EXPECT_EXIT runs the writer in a child process, so the size limit and the ignored signal
    // stay out of the rest of the run. The regex is matched against the child's stderr.
    EXPECT_EXIT(WriteNoiseBeyondTheSizeLimit(target), ::testing::ExitedWithCode(0),
                "cannot write '.*screen.png': cannot write: File too large");
    EXPECT_EQ(tmp.Entries(), 0); // the half-written new file is gone
}

// The candidate folder is used with a fixed name only when it is a real, absolute, 0700 folder
// owned by uid. Otherwise a fresh 0600 file with a six-character suffix is made in the shared
// folder, and bMade reports that.
TEST(ChoosePrivateFile, APrivateFolderOrAFreshNameNeverAPredictableOne) {
    TempFolder tmp;
    const uid_t uid = getuid();
    const std::string xdg = tmp / "xdg";
    ASSERT_EQ(mkdir(xdg.c_str(), 0700), 0);
    const std::string shared = tmp / "shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    std::string path, why;
    bool bMade = true;

    ASSERT_TRUE(
        ChoosePrivateFile(xdg.c_str(), uid, shared, "tarvo-screen", ".png", path, bMade, why));
    EXPECT_EQ(path, xdg + "/tarvo-screen.png");
    EXPECT_FALSE(bMade);

    // Not private (open to others, a link, another's, relative, absent):
    // each time a new file of ours in the shared folder.
    ASSERT_EQ(symlink(xdg.c_str(), (tmp / "link").c_str()), 0);
    ASSERT_EQ(mkdir((tmp / "open").c_str(), 0755), 0);
    std::set<std::string> made;
    // The rejected candidates are a 0755 folder, a link to the private folder, a relative name and
    // a path that does not exist.
    for (const std::string& candidate :
         {tmp / "open", tmp / "link", std::string("xdg"), tmp / "absent"}) {
        ASSERT_TRUE(ChoosePrivateFile(candidate.c_str(), uid, shared, "tarvo-screen", ".png", path,
                                      bMade, why))
            << why;
        EXPECT_TRUE(bMade);
        EXPECT_EQ(path.rfind(shared + "/tarvo-screen-", 0), 0U) << path;
        // The suffix stands in for XXXXXX one character for one, so the length is unchanged.
        EXPECT_EQ(path.size(), shared.size() + std::string("/tarvo-screen-XXXXXX.png").size());
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == uid && (st.st_mode & 07777) == 0600);
        made.insert(path);
    }
    // Four distinct paths show that the names do not repeat.
    EXPECT_EQ(made.size(), 4U);
    ASSERT_TRUE(ChoosePrivateFile(xdg.c_str(), uid + 1, shared, "s", ".png", path, bMade, why));
    EXPECT_EQ(path.rfind(shared + "/s-", 0), 0U) << "another user's folder was taken: " << path;

    // With no candidate and a shared folder that does not exist, the call fails with the system's
    // error text.
    EXPECT_FALSE(ChoosePrivateFile(nullptr, uid, tmp / "none", "s", ".png", path, bMade, why));
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

// Quote wraps text in single quotes, writes a newline, a quote or a backslash as \xNN, and cuts
// the text at kMaxQuotedChars, adding "..." after the quotes. PrintablePath leaves a plain path as
// it is, spaces included, but quotes one that holds control characters such as ESC.
TEST(Quote, OutsideStringsStayOneShortLine) {
    EXPECT_EQ(Quote("hw:0"), "'hw:0'");
    EXPECT_EQ(Quote("a\nb'\\"), "'a\\x0ab\\x27\\x5c'");
    EXPECT_EQ(Quote(std::string(100000, 'x')), "'" + std::string(kMaxQuotedChars, 'x') + "'...");
    EXPECT_EQ(PrintablePath("/tmp/a b.png"), "/tmp/a b.png");
    EXPECT_EQ(PrintablePath("/tmp/a\nb.png"), "'/tmp/a\\x0ab.png'");
    EXPECT_EQ(PrintablePath("/tmp/\x1b[2J.png"), "'/tmp/\\x1b[2J.png'");
}

} // namespace
