// A private folder under /tmp for one test, removed with all it holds when
// the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TempFolder {
public:
    TempFolder() {
        char templ[] = "/tmp/tarvo-test-XXXXXX";
        const char* pPath = mkdtemp(templ);
        if (pPath == nullptr) {
            std::abort(); // no test can run without its folder
        }
        m_path = pPath;
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // Entries other than the dot files.
    int Entries() const {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            n += entry.path().filename().string()[0] != '.';
        }
        return n;
    }

private:
    std::string m_path;
};
