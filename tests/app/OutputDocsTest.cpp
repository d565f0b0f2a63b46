// The README and the manual page list every word and field a script reads,
// as the code makes them: each reason and warning word with its text, each
// CSV column, each JSON field of a measurement and of the summary. The
// lists are read from the code's own tables, so that a reason added there
// and not documented fails here.
#include "app/MeasureReport.h"
#include "measure/ResultText.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t n = text.find(from); n != std::string::npos; n = text.find(from, n + to.size())) {
        text.replace(n, from.size(), to);
    }
    return text;
}

// Runs of white space as one space: a text may be wrapped anywhere.
std::string OneLine(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The manual page as a reader sees it: escapes as the characters they
// print, font changes and request names gone.
std::string ManualText() {
    std::string text = ReadFile(TARVO_SOURCE_DIR "/docs/tarvo.1");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"\\-", "-"},
                                                                                   {"\\(lq", "\""},
                                                                                   {"\\(rq", "\""},
                                                                                   {"\\(aq", "'"},
                                                                                   {"\\(cq", "'"},
                                                                                   {"\\fB", ""},
                                                                                   {"\\fI", ""},
                                                                                   {"\\fR", ""},
                                                                                   {"\\fP", ""},
                                                                                   {"\\&", ""},
                                                                                   {"\\e", "\\"}}) {
        text = Replaced(text, from, to);
    }
    text = std::regex_replace(text, std::regex("(^|\n)\\.[A-Z]+ ?"), "$1");
    return OneLine(text);
}

std::string ReadmeText() {
    return OneLine(ReadFile(TARVO_SOURCE_DIR "/README.md"));
}

struct Word {
    std::string word;
    std::string text;
};

// Every reason and warning, found through the code's tables: a value past
// the last reads as "none".
std::vector<Word> Words() {
    std::vector<Word> words;
    for (int i = 1; i < 256; ++i) {
        ImpulseResult result;
        result.reason = static_cast<MeasureReason>(i);
        if (std::string(ReasonWord(result.reason)) == "none") {
            break;
        }
        words.push_back({ReasonWord(result.reason), ReasonText(result)});
    }
    for (int i = 1; i < 256; ++i) {
        ImpulseResult result;
        result.found = true;
        result.warning = static_cast<MeasureWarning>(i);
        if (std::string(WarningWord(result.warning)) == "none") {
            break;
        }
        words.push_back({WarningWord(result.warning), ReasonText(result)});
    }
    return words;
}

// A text's fixed parts: a number in it (the window's limit) is the
// measurement's own, which the documentation writes as N.
std::vector<std::string> FixedParts(const std::string& text) {
    std::vector<std::string> parts;
    const std::regex number("[0-9]+ ms");
    for (std::sregex_token_iterator it(text.begin(), text.end(), number, -1), end; it != end;
         ++it) {
        if (it->length() > 0) {
            parts.push_back(*it);
        }
    }
    return parts;
}

bool HasWord(const std::string& text, const std::string& word) {
    return std::regex_search(text, std::regex("(^|[^A-Za-z0-9_])" + word + "($|[^A-Za-z0-9_])"));
}

TEST(OutputDocs, EveryReasonAndWarningIsListedWithItsText) {
    const std::vector<Word> words = Words();
    ASSERT_GE(words.size(), 10u) << "the tables were not read";
    const std::string readme = ReadmeText();
    const std::string manual = ManualText();
    for (const Word& w : words) {
        EXPECT_NE(readme.find("`" + w.word + "`"), std::string::npos) << "README lacks " << w.word;
        EXPECT_TRUE(HasWord(manual, w.word)) << "the manual lacks " << w.word;
        for (const std::string& part : FixedParts(w.text)) {
            EXPECT_NE(readme.find(part), std::string::npos) << "README lacks: " << part;
            EXPECT_NE(manual.find(part), std::string::npos) << "the manual lacks: " << part;
        }
    }
}

TEST(OutputDocs, EveryCsvColumnAndJsonFieldIsListed) {
    const std::string readme = ReadmeText();
    const std::string manual = ManualText();
    std::set<std::string> names;
    for (const std::string& column : CsvColumns()) {
        names.insert(column);
    }
    // input1.arrival_sample: the object and its field are listed apart.
    for (const std::string& field : JsonEntryFields()) {
        for (size_t nStart = 0, nDot = 0; nDot != std::string::npos; nStart = nDot + 1) {
            nDot = field.find('.', nStart);
            names.insert(field.substr(nStart, nDot - nStart));
        }
    }
    for (const std::string& field : JsonSummaryFields()) {
        names.insert(field);
    }
    ASSERT_GE(names.size(), 30u) << "the fields were not read";
    for (const std::string& name : names) {
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << "README lacks " << name;
        EXPECT_TRUE(HasWord(manual, name)) << "the manual lacks " << name;
    }
}

} // namespace
