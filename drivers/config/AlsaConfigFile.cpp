#include "drivers/config/AlsaConfigFile.h"

#include "measure/TextCatalog.h"
#include "platform/file/BoundedFile.h"
#include "platform/text/Quote.h"

namespace {

// Bytes that end a word and a chain of dotted ids.
bool IsPunctuation(char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ';' || c == '=';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A bound passed: id's text with the bound and the byte it was passed at.
std::string At(TextId id, size_t nLimit, size_t nAt) {
    return FillText(id, {std::to_string(nLimit), std::to_string(nAt)});
}

// The scan's position: nesting so far and the word being read. Where the
// scan cannot know how alsa-lib reads a byte (a quote or a '#' inside a
// word, a backslash outside a string) it takes the reading that counts
// more nesting, so that nothing deeper than the bound gets through.
struct Scan {
    // Each open brace or bracket with the dots of the id it belongs to:
    // "a.b.c {" nests four deep until its "}".
    size_t levels[kMaxAlsaConfigDepth + 1] = {};
    size_t nOpen = 0;       // braces and brackets open (a stray closer is alsa-lib's to refuse)
    size_t nDepth = 0;      // the sum of the open ones' levels
    size_t nDots = 0;       // dots of the id chain being read
    bool bAfterDot = false; // the last token was a dot: the next word continues the chain
    size_t nWord = 0;       // bytes of the current word or string
    char quote = 0;         // the open string's quote, 0 outside strings
    bool bComment = false;
};

// Steps over the byte at p (and over the next one when p escapes it);
// false with why when a bound is passed.
bool Step(Scan& s, const char*& p, const char* pEnd, size_t nAt, std::string& why) {
    const char c = *p;
    if (s.bComment) {
        s.bComment = c != '\n';
        return true;
    }
    const bool bWordByte = s.quote != 0 || !(IsSpace(c) || c == '.' || IsPunctuation(c));
    if (s.quote == 0 && s.nWord == 0 && bWordByte && c != '#') {
        // A word or string begins: after a dot it continues the id chain,
        // after a word it is a value or the next definition.
        s.nDots = s.bAfterDot ? s.nDots : 0;
        s.bAfterDot = false;
    }
    if (s.quote != 0 && c == s.quote) {
        s.quote = 0;
    } else if (s.quote == 0 && s.nWord == 0 && (c == '"' || c == '\'')) {
        s.quote = c;
    } else if (s.quote == 0 && s.nWord == 0 && c == '#') {
        s.bComment = true;
        return true;
    } else if (bWordByte) {
        if (c == '\\' && p + 1 < pEnd) {
            ++p; // an escaped byte belongs to the word, whatever it is
        }
        if (++s.nWord > kMaxAlsaConfigWord) {
            why = At(TextId::AlsaConfigWordTooLong, kMaxAlsaConfigWord, nAt);
            return false;
        }
        return true;
    }
    s.nWord = 0;
    if (c == '.') {
        ++s.nDots;
        s.bAfterDot = true;
    } else if (c == '{' || c == '[') {
        const size_t nLevel = s.nDots + 1;
        if (s.nDepth + nLevel > kMaxAlsaConfigDepth) {
            why = At(TextId::AlsaConfigTooDeep, kMaxAlsaConfigDepth, nAt);
            return false;
        }
        s.levels[s.nOpen++] = nLevel; // nOpen <= nDepth <= the bound: it fits
        s.nDepth += nLevel;
        s.nDots = 0;
        s.bAfterDot = false;
    } else if (c == '}' || c == ']') {
        if (s.nOpen > 0) {
            s.nDepth -= s.levels[--s.nOpen];
        }
        s.nDots = 0;
        s.bAfterDot = false;
    } else if (c == ',' || c == ';') {
        s.nDots = 0;
        s.bAfterDot = false;
    } else if (c == '=') {
        s.bAfterDot = false; // the chain goes on to a compound value
    }
    if (s.nDepth + s.nDots > kMaxAlsaConfigDepth) {
        why = At(TextId::AlsaConfigTooDeep, kMaxAlsaConfigDepth, nAt);
        return false;
    }
    return true;
}

} // namespace

bool CheckAlsaConfigBounds(std::string_view text, std::string& why) {
    Scan scan;
    const char* const pBegin = text.data();
    const char* const pEnd = pBegin + text.size();
    for (const char* p = pBegin; p < pEnd; ++p) {
        if (!Step(scan, p, pEnd, static_cast<size_t>(p - pBegin), why)) {
            return false;
        }
    }
    return true;
}

bool ReadAlsaConfigFile(const std::string& path, std::string& text, std::string& error) {
    const std::string prefix = "TARVO_ALSA_CONFIG=" + Quote(path, kMaxQuotedPathChars) + ": ";
    const ReadFileResult read = ReadRegularFile(path, kMaxAlsaConfigBytes, text);
    if (read.eError != ReadFileError::None) {
        error = prefix + read.why;
        return false;
    }
    std::string why;
    if (!CheckAlsaConfigBounds(text, why)) {
        text.clear();
        error = prefix + why;
        return false;
    }
    return true;
}
