#include "platform/file/BoundedFile.h"
#include "platform/file/ReplacingFile.h"
#include "platform/text/Quote.h"
#include "tests/support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::string ReadText(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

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
        std::string text = "stale";
        const ReadFileResult result = ReadRegularFile(c.path, 16, text);
        EXPECT_EQ(result.eError, c.eError) << c.path;
        EXPECT_EQ(text.size(), c.nSize) << c.path;
        EXPECT_EQ(result.why.empty(), c.eError == ReadFileError::None) << c.path;
    }
}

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
    EXPECT_EQ(tmp.Entries(), 1);
    CReplacingFile file;
    ASSERT_TRUE(file.Open(target, why)) << why;
    std::fputs("new", file.Stream());
    ASSERT_TRUE(file.Commit(why)) << why;
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(tmp.Entries(), 1);
}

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
    EXPECT_EQ(tmp.Entries(), 4);
}

TEST(Quote, OutsideStringsStayOneShortLine) {
    EXPECT_EQ(Quote("hw:0"), "'hw:0'");
    EXPECT_EQ(Quote("a\nb'\\"), "'a\\x0ab\\x27\\x5c'");
    EXPECT_EQ(Quote(std::string(100000, 'x')), "'" + std::string(kMaxQuotedChars, 'x') + "'...");
    EXPECT_EQ(PrintablePath("/tmp/a b.png"), "/tmp/a b.png");
    EXPECT_EQ(PrintablePath("/tmp/a\nb.png"), "'/tmp/a\\x0ab.png'");
    EXPECT_EQ(PrintablePath("/tmp/\x1b[2J.png"), "'/tmp/\\x1b[2J.png'");
}

} // namespace
