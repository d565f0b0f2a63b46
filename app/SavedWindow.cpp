/*
 * Keeps a measurement's files on disk. CheckSaveFolder tests the folder once. SavedWindowStem
 * names each measurement's files from the run's start time and number, and SaveWindowWav and
 * SaveTextFile write them. Both writers create the file through CreateNew, which refuses names
 * already taken and links. Each removes the file it created when writing fails, and reports one
 * line built by Failed.
 */
#include "app/SavedWindow.h"

#include "measure/TextCatalog.h"
#include "platform/text/Quote.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

// id's text of what could not be done to path, and why.
std::string Failed(TextId id, const std::string& path, const char* pszCause) {
    return FillText(id, {Quote(path, kMaxQuotedPathChars), pszCause});
}

// A new file, never one that is there already nor a link's target.
int CreateNew(const std::string& path, std::string& error) {
    // With O_CREAT, O_EXCL makes the call fail with EEXIST when the name exists, and O_NOFOLLOW
    // refuses a symbolic link as the last component; O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = Failed(TextId::SaveCannotCreate, path,
                       errno == EEXIST ? UserText(TextId::SaveExists) : std::strerror(errno));
    }
    return fd;
}

} // namespace

bool CheckSaveFolder(const std::string& folder, std::string& error) {
    // PATH_MAX counts the terminating null, so a folder name of PATH_MAX bytes or more is refused
    // before any system call.
    if (folder.empty() || folder.size() >= PATH_MAX) {
        error = FillText(TextId::SaveFolderPath, {Quote(folder, kMaxQuotedPathChars)});
        return false;
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        error = Failed(TextId::SaveCannotSaveInto, folder, std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = Failed(TextId::SaveCannotSaveInto, folder, UserText(TextId::SaveNotFolder));
        return false;
    }
    // stat follows links, so a link to a folder passes; access then checks write and search
    // permission for the real user.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        error = Failed(TextId::SaveCannotSaveInto, folder, std::strerror(errno));
        return false;
    }
    return true;
}

std::string SavedWindowStem(int64_t nUnixSeconds, int nNumber) {
    const time_t seconds = static_cast<time_t>(nUnixSeconds);
    tm utc{};
    // When gmtime_r fails the stamp stays all zeros, and the name keeps its shape.
    char szStamp[32] = "00000000-000000";
    if (gmtime_r(&seconds, &utc) != nullptr) {
        (void)std::strftime(szStamp, sizeof szStamp, "%Y%m%d-%H%M%S", &utc);
    }
    char szNumber[16];
    (void)std::snprintf(szNumber, sizeof szNumber, "%04d", nNumber);
    return std::string("tarvo-") + szStamp + "-" + szNumber;
}

bool SaveWindowWav(const std::string& path, const int16_t* pInput1, const int16_t* pInput2,
                   size_t nFrames, std::string& error) {
    const int fd = CreateNew(path, error);
    if (fd < 0) {
        return false;
    }
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* pFile = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE); // closes fd from here on
    if (pFile == nullptr) {
        error = Failed(TextId::SaveCannotWrite, path, sf_strerror(nullptr));
        (void)unlink(path.c_str());
        return false;
    }
    // Frame i holds pInput1[i] then pInput2[i], the file's first and second channels.
    std::vector<int16_t> frames(nFrames * kChannels);
    for (size_t i = 0; i < nFrames; ++i) {
        frames[kChannels * i] = pInput1[i];
        frames[kChannels * i + 1] = pInput2[i];
    }
    const sf_count_t nWritten =
        sf_writef_short(pFile, frames.data(), static_cast<sf_count_t>(nFrames));
    // A short write keeps libsndfile's own reason. sf_close still runs to release the file, and
    // its failure becomes the cause only when the write itself went well.
    std::string cause = nWritten == static_cast<sf_count_t>(nFrames) ? "" : sf_strerror(pFile);
    if (sf_close(pFile) != 0 && cause.empty()) {
        cause = UserText(TextId::SaveNotCompleted);
    }
    if (!cause.empty()) {
        error = Failed(TextId::SaveCannotWrite, path, cause.c_str());
        (void)unlink(path.c_str());
        return false;
    }
    return true;
}

bool SaveTextFile(const std::string& path, const std::string& text, std::string& error) {
    const int fd = CreateNew(path, error);
    if (fd < 0) {
        return false;
    }
    size_t nDone = 0;
    while (nDone < text.size()) {
        const ssize_t n = write(fd, text.data() + nDone, text.size() - nDone);
        // An interrupted write is retried, and a partial one continues from nDone.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = Failed(TextId::SaveCannotWrite, path,
                           n < 0 ? std::strerror(errno) : UserText(TextId::SaveNothingWritten));
            (void)close(fd);
            (void)unlink(path.c_str());
            return false;
        }
        nDone += static_cast<size_t>(n);
    }
    // close can report a failed earlier write, so its result also decides success and whether the
    // file is removed.
    if (close(fd) != 0) {
        error = Failed(TextId::SaveCannotWrite, path, std::strerror(errno));
        (void)unlink(path.c_str());
        return false;
    }
    return true;
}
