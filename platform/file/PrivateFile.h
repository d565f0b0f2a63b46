// A default place for a file the program writes on its own account (the
// headless run's screenshot): one no other user can have put anything at
// beforehand, so that nobody can make the write fail, or read what it held.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Whether path is a real folder (not a link) owned by uid with mode 0700.
bool IsPrivateFolder(const std::string& path, uid_t uid);

// "<xdg>/<stem><suffix>" when pszXdg is an absolute path to a private
// folder of uid; otherwise a new, empty file of this process's own (mode
// 0600) named "<tmpDir>/<stem>-XXXXXX<suffix>" with a fresh random part.
// False with a short reason when neither can be had. bMade tells whether
// the call created the file (for the caller to remove if it stays unused).
bool ChoosePrivateFile(const char* pszXdg, uid_t uid, const std::string& tmpDir,
                       std::string_view stem, std::string_view suffix, std::string& path,
                       bool& bMade, std::string& why);
