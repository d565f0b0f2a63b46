/*
 * Chooses where a private file goes. A private XDG folder is used by name only. Otherwise a fresh
 * file is created exclusively in tmpDir, and bMade tells the caller it now exists.
 */
#include "platform/file/PrivateFile.h"

#include "platform/text/Quote.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool IsPrivateFolder(const std::string& path, uid_t uid) {
    struct stat st {};
    // lstat makes a link to a folder fail; the mode must be exactly 0700, so 0750 or 02700 fails.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
           (st.st_mode & 07777) == 0700;
}

bool ChoosePrivateFile(const char* pszXdg, uid_t uid, const std::string& tmpDir,
                       std::string_view stem, std::string_view suffix, std::string& path,
                       bool& bMade, std::string& why) {
    bMade = false;
    // A relative or empty XDG value falls through to tmpDir.
    if (pszXdg != nullptr && pszXdg[0] == '/' && IsPrivateFolder(pszXdg, uid)) {
        path = std::string(pszXdg) + "/" + std::string(stem) + std::string(suffix);
        return true;
    }
    // A shared folder: only a name made here, exclusively, is safe.
    std::string name = tmpDir + "/" + std::string(stem) + "-XXXXXX" + std::string(suffix);
    // mkstemps fills the six X characters and keeps the last suffix.size() characters, for example
    // "shot-Ab12Cd.png" for stem "shot" and suffix ".png".
    const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        why = "cannot create a file in " + Quote(tmpDir, kMaxQuotedPathChars) + ": " +
              std::strerror(errno);
        return false;
    }
    (void)close(fd); // empty and read-only use of the descriptor: nothing to lose
    path = std::move(name);
    bMade = true;
    return true;
}
