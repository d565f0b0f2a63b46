/*
 * Reads and rewrites the user's device file. The text is split into lines and comments and blanks
 * are skipped. Each key = value line must name input or output, each once, and its value is
 * checked by the same backend parser the variables use. Parsing fills a fresh FileDeviceChoices
 * and copies it out only when every line passed. Saving starts from the old text, or a catalog
 * heading for a new file, rewrites it through ConfigTextWith, makes the folders and writes through
 * CReplacingFile. Messages show the file through ShownConfigPath, with "path:line: " where a line
 * is at fault.
 */
#include "drivers/config/ConfigFile.h"

#include "measure/TextCatalog.h"
#include "platform/file/BoundedFile.h"
#include "platform/file/ReplacingFile.h"
#include "platform/text/Quote.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// Strips '\r' as well as spaces and tabs, so a file with CRLF line ends reads like one with LF.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Splits on '\n' only. A last line without a newline still counts, and a trailing newline adds no
// empty line: "a\nb\n" gives two lines, "a\n\nb" three, and empty text none.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// Blank and whitespace-only lines count as comments, as does a '#' after leading whitespace.
bool IsComment(std::string_view line) {
    line = Trimmed(line);
    return line.empty() || line.front() == '#';
}

// The key of a key = value line, empty for any other line.
std::string_view KeyOf(std::string_view line) {
    const size_t eq = line.find('=');
    return IsComment(line) || eq == std::string_view::npos ? std::string_view()
                                                           : Trimmed(line.substr(0, eq));
}

std::string Where(const std::string& path, int nLine) {
    return ShownConfigPath(path) + ":" + std::to_string(nLine) + ": ";
}

// A key's line number other than zero marks it as already taken, which is why ParseConfigText
// counts lines from 1. The value is checked by the backend parser and then kept as written
// (trimmed); the parsed kind and name are dropped, as ReadDriverConfig parses the kept text again.
bool TakeValue(const BackendNames& names, const std::string& path, int nLine, std::string_view key,
               std::string_view value, FileDeviceChoices& choices, std::string& error) {
    const bool bInput = key == "input";
    std::string& slot = bInput ? choices.input : choices.output;
    int& nSlotLine = bInput ? choices.nInputLine : choices.nOutputLine;
    if (nSlotLine != 0) {
        error = Where(path, nLine) +
                FillText(TextId::ConfigGivenTwice, {key, std::to_string(nSlotLine)});
        return false;
    }
    const std::string label = Where(path, nLine) + std::string(key);
    std::string pcm;
    // Refused here, although the backend parser would take an empty value as the default.
    if (value.empty()) {
        error = FillText(TextId::ConfigNeedsValue, {label});
        return false;
    }
    InputKind in = InputKind::Sim;
    OutputKind out = OutputKind::Sim;
    if (bInput ? !ParseInputChoiceFrom(names, label, value, in, pcm, error)
               : !ParseOutputChoiceFrom(names, label, value, out, pcm, error)) {
        return false;
    }
    slot = std::string(value);
    nSlotLine = nLine;
    return true;
}

// Makes path's folder, and its parent, private to the user when missing.
bool MakeFolders(const std::string& path, std::string& error) {
    // For "/h/.config/tarvo/tarvo.conf" the folder is "/h/.config/tarvo" and the parent
    // "/h/.config". The parent goes first since mkdir makes one level, and EEXIST counts as
    // success, so an existing folder keeps its mode.
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string parent = folder.substr(0, folder.rfind('/'));
    for (const std::string& dir : {parent, folder}) {
        if (!dir.empty() && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            error = FillText(TextId::ConfigCannotMakeFolder,
                             {ShownConfigPath(dir), std::strerror(errno)});
            return false;
        }
    }
    return true;
}

} // namespace

// As given when within kMaxQuotedPathChars and free of control characters, otherwise through Quote
// with that length.
std::string ShownConfigPath(const std::string& path) {
    return path.size() <= kMaxQuotedPathChars && !HasControlChars(path)
               ? path
               : Quote(path, kMaxQuotedPathChars);
}

std::string UserConfigPath(const char* pszXdgConfigHome, const char* pszHome) {
    // The base directory rules: a relative XDG_CONFIG_HOME is ignored.
    if (pszXdgConfigHome != nullptr && pszXdgConfigHome[0] == '/') {
        return std::string(pszXdgConfigHome) + "/tarvo/tarvo.conf";
    }
    if (pszHome != nullptr && pszHome[0] == '/') {
        return std::string(pszHome) + "/.config/tarvo/tarvo.conf";
    }
    // An empty path means there is no place for the file: ReadUserConfig then reads nothing and
    // SaveUserConfig refuses.
    return "";
}

bool ParseConfigText(const BackendNames& names, std::string_view text, const std::string& path,
                     FileDeviceChoices& choices, std::string& error) {
    FileDeviceChoices parsed;
    parsed.path = path;
    int nLine = 0;
    for (const std::string_view line : Lines(text)) {
        ++nLine;
        if (IsComment(line)) {
            continue;
        }
        const size_t eq = line.find('=');
        // A NUL byte anywhere in the line is refused with the same message as a line without '='.
        if (eq == std::string_view::npos || line.find('\0') != std::string_view::npos) {
            error = Where(path, nLine) +
                    FillText(TextId::ConfigExpectedKeyValue, {Quote(Trimmed(line))});
            return false;
        }
        const std::string_view key = Trimmed(line.substr(0, eq));
        // The key is compared after trimming and is case-sensitive: "Input" is an unknown key.
        if (key != "input" && key != "output") {
            error = Where(path, nLine) + FillText(TextId::ConfigUnknownKey, {Quote(key)});
            return false;
        }
        if (!TakeValue(names, path, nLine, key, Trimmed(line.substr(eq + 1)), parsed, error)) {
            return false;
        }
    }
    // Reached only when every line passed, so a failure leaves the caller's choices as they were.
    choices = parsed;
    return true;
}

bool ReadUserConfig(const BackendNames& names, const std::string& path, FileDeviceChoices& choices,
                    std::string& error) {
    // Reset first, so a missing file leaves empty values with both line numbers zero.
    choices = FileDeviceChoices{};
    struct stat st {};
    // Only a missing file, or a missing folder on the way, means nothing was chosen. Any other
    // stat failure, such as a denied permission, falls through to the read, whose failure becomes
    // the error.
    if (path.empty() || (stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))) {
        return true; // nothing chosen
    }
    std::string text;
    const ReadFileResult read = ReadRegularFile(path, kMaxConfigFileBytes, text);
    if (read.eError != ReadFileError::None) {
        error = ShownConfigPath(path) + ": " + read.why;
        return false;
    }
    return ParseConfigText(names, text, path, choices, error);
}

std::string ConfigTextWith(std::string_view text, const std::string& input,
                           const std::string& output) {
    std::string out;
    bool bInputSeen = false;
    bool bOutputSeen = false;
    for (const std::string_view line : Lines(text)) {
        const std::string_view key = KeyOf(line);
        const bool bKnown = key == "input" || key == "output";
        // For any key but input this points at output's flag, but it is dereferenced only when the
        // key is known.
        bool* pSeen = key == "input" ? &bInputSeen : &bOutputSeen;
        // A non-comment line without '=' has an empty key, so it is not known and is turned into a
        // comment below.
        if (IsComment(line)) {
            out += std::string(line) + "\n";
        } else if (!bKnown || *pSeen) {
            // What the file cannot hold stays as the user's note, so that
            // the file reads again and nothing of theirs is lost.
            out += "# " + std::string(line) + "\n";
        } else {
            const std::string& value = key == "input" ? input : output;
            // An empty value keeps the key's first line as it is, yet still marks the key seen.
            // With input empty, "input = sim\ninput = x\n" becomes "input = sim\n# input = x\n".
            out +=
                value.empty() ? std::string(line) + "\n" : std::string(key) + " = " + value + "\n";
            *pSeen = true;
        }
    }
    // A key absent from the text is appended only when it has a value.
    if (!bInputSeen && !input.empty()) {
        out += "input = " + input + "\n";
    }
    if (!bOutputSeen && !output.empty()) {
        out += "output = " + output + "\n";
    }
    return out;
}

bool SaveUserConfig(const std::string& path, const std::string& input, const std::string& output,
                    std::string& error) {
    if (path.empty()) {
        error = UserText(TextId::ConfigNoPlace);
        return false;
    }
    std::string old;
    struct stat st {};
    // An existing file must read as a bounded regular file, or the save stops before anything is
    // made or written. Any stat failure starts from the heading.
    if (stat(path.c_str(), &st) == 0) {
        const ReadFileResult read = ReadRegularFile(path, kMaxConfigFileBytes, old);
        if (read.eError != ReadFileError::None) {
            error = ShownConfigPath(path) + ": " + read.why;
            return false;
        }
    } else {
        old = UserText(TextId::ConfigNewFileHeading);
    }
    std::string why;
    CReplacingFile file;
    if (!MakeFolders(path, error)) {
        return false;
    }
    const std::string text = ConfigTextWith(old, input, output);
    // Any failure here, whether the open, a short write or the commit, gives one message. It
    // carries the replacing file's reason when one was set, else errno's text.
    if (!file.Open(path, why) ||
        std::fwrite(text.data(), 1, text.size(), file.Stream()) != text.size() ||
        !file.Commit(why)) {
        error = FillText(TextId::ConfigCannotWrite,
                         {ShownConfigPath(path), why.empty() ? std::strerror(errno) : why});
        return false;
    }
    return true;
}
