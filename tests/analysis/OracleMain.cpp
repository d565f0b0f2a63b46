// The oracle at length (see Oracle.h): random windows measured by the
// analysis, every "Done" checked against the truth, and the share of
// "Done" per level of noise printed.
//
// Usage: tarvo_analysis_oracle [windows] [seed]
// Exit status 0 when no "Done" was false and no clear click was refused.
#include "Oracle.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long nWindows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
    const unsigned long long nSeed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0x5eed0f;
    if (nWindows <= 0 || nWindows > 100000000) {
        std::fprintf(stderr, "usage: tarvo_analysis_oracle [windows] [seed]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const oracle::Tally tally = oracle::Run(static_cast<int>(nWindows), nSeed);
    oracle::PrintTally(tally);
    const bool bPassed = tally.nFalseDone == 0 && tally.nCleanMissed == 0;
    std::printf("oracle: %s\n", bPassed ? "passed" : "FAILED");
    return bPassed ? 0 : 1;
}
