#include "app/SavedWindow.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SavedWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char szTemplate[] = "/tmp/tarvo-save-test-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_folder = szTemplate;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_folder, fs::perms::owner_all, ec);
        fs::remove_all(m_folder, ec);
    }
    static std::string Contents(const std::string& path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string m_folder;
};

// The file holds both channels, each in its own place, at 44.1 kHz: what a
// user opens is sample for sample the window the arrivals were found in.
TEST_F(SavedWindowFixture, TheWavHoldsInput1ThenInput2SampleForSample) {
    std::vector<int16_t> input1(44100), input2(44100);
    for (size_t i = 0; i < input1.size(); ++i) {
        input1[i] = static_cast<int16_t>(i % 30000);
        input2[i] = static_cast<int16_t>(-static_cast<int>(i % 20000) - 1);
    }
    const std::string path = m_folder + "/" + SavedWindowStem(1797528600, 7) + ".wav";
    EXPECT_EQ(fs::path(path).filename(), "tarvo-20261217-173000-0007.wav");
    std::string error;
    ASSERT_TRUE(SaveWindowWav(path, input1.data(), input2.data(), input1.size(), error)) << error;
    SF_INFO info{};
    SNDFILE* pFile = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(pFile, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, 44100);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<int16_t> frames(2 * 44100);
    EXPECT_EQ(sf_readf_short(pFile, frames.data(), 44100), 44100);
    (void)sf_close(pFile);
    for (size_t i = 0; i < input1.size(); ++i) {
        ASSERT_EQ(frames[2 * i], input1[i]) << "frame " << i;
        ASSERT_EQ(frames[2 * i + 1], input2[i]) << "frame " << i;
    }
}

// A name that is taken (a file, a link to one elsewhere) is refused, and
// what was there is left as it was.
TEST_F(SavedWindowFixture, AFileThatIsThereIsNeverReplaced) {
    const std::string victim = m_folder + "/victim";
    std::ofstream(victim) << "keep me";
    std::ofstream(m_folder + "/taken.wav") << "keep me too";
    ASSERT_EQ(symlink(victim.c_str(), (m_folder + "/link.wav").c_str()), 0);
    const int16_t samples[4] = {1, 2, 3, 4};
    for (const char* name : {"taken.wav", "link.wav"}) {
        std::string error;
        EXPECT_FALSE(SaveWindowWav(m_folder + "/" + name, samples, samples, 4, error)) << name;
        EXPECT_NE(error.find("it exists and is not replaced"), std::string::npos) << error;
        EXPECT_FALSE(SaveTextFile(m_folder + "/" + name, "{}", error)) << name;
    }
    EXPECT_EQ(Contents(victim), "keep me");
    EXPECT_EQ(Contents(m_folder + "/taken.wav"), "keep me too");
}

// Under a file size limit (as on a full disk), in a process of its own:
// 7 when both files were refused with their cause and none is left behind.
int SaveUnderASizeLimit(const std::string& wav, const std::string& json) {
    (void)std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    (void)setrlimit(RLIMIT_FSIZE, &limit);
    const std::vector<int16_t> samples(44100, 1000);
    std::string wavError, jsonError;
    const bool bWav = SaveWindowWav(wav, samples.data(), samples.data(), 44100, wavError);
    const bool bJson = SaveTextFile(json, std::string(200000, ' '), jsonError);
    const bool bSaid = wavError.find("cannot write") != std::string::npos &&
                       jsonError.find("File too large") != std::string::npos;
    return !bWav && !bJson && bSaid && !fs::exists(wav) && !fs::exists(json) ? 7 : 8;
}

// A file that cannot be written whole is refused with its cause, and what
// was written of it, ours, goes.
TEST_F(SavedWindowFixture, AWindowThatCannotBeWrittenWholeLeavesNoFileBehind) {
    const std::string wav = m_folder + "/cut.wav";
    const std::string json = m_folder + "/cut.json";
    EXPECT_EXIT(_exit(SaveUnderASizeLimit(wav, json)), ::testing::ExitedWithCode(7), "");
}

TEST_F(SavedWindowFixture, TheFolderIsCheckedBeforeTheRun) {
    std::ofstream(m_folder + "/file") << "x";
    fs::create_directory(m_folder + "/locked");
    fs::permissions(m_folder + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string folder;
        const char* pszSays; // empty: accepted
    };
    const std::vector<Case> cases = {
        {m_folder, ""},
        {m_folder + "/missing", "No such file or directory"},
        {m_folder + "/file", "not a folder"},
        {"", "--save takes a folder's path"},
        {std::string(5000, 'a'), "--save takes a folder's path"},
        {geteuid() == 0 ? m_folder : m_folder + "/locked",
         geteuid() == 0 ? "" : "Permission denied"},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool bAccepted = CheckSaveFolder(c.folder, error);
        EXPECT_EQ(bAccepted, *c.pszSays == 0) << c.folder.substr(0, 80) << ": " << error;
        EXPECT_NE(error.find(c.pszSays), std::string::npos) << error;
        EXPECT_LT(error.size(), 300u) << "one line, the path cut short";
    }
}

} // namespace
