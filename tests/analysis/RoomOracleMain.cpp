// The room oracle as a gate (see RoomOracle.h): windows from every class of
// room at every level of noise, each "Done" checked against the direct
// paths' truth; no "Done" more than 3 samples from it is allowed. A window
// with a reflection within 10 samples of the direct sound (8 cm of path) is
// counted apart: the two are one path to any finder, and the truth lies
// between them.
//
// Usage: tarvo_room_oracle [windows per cell] [seed]...
// Exit status 0 when no "Done" was wrong on any seed.
#include "RoomOracle.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long nPerCell = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100;
    if (nPerCell <= 0 || nPerCell > 1000000) {
        std::fprintf(stderr, "usage: tarvo_room_oracle [windows per cell] [seed]...\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int nWrong = 0;
    for (int a = 2; a < argc || a == 2; ++a) {
        const unsigned long long nSeed = a < argc ? std::strtoull(argv[a], nullptr, 0) : 0x600d;
        const roomoracle::Tally tally = roomoracle::Run(static_cast<int>(nPerCell), nSeed, 0);
        int nRight = 0;
        int nWindows = 0;
        for (const auto& row : tally.cells) {
            for (const roomoracle::Cell& cell : row) {
                nRight += cell.nRight;
                nWindows += cell.nWindows;
            }
        }
        std::printf("room oracle: seed %#llx: %d windows, right \"Done\" %d, wrong %d; within "
                    "10 samples of a reflection: %d windows, %d of them off\n",
                    nSeed, nWindows, nRight, tally.nWrong, tally.nWithinLimit,
                    tally.nWrongWithinLimit);
        nWrong += tally.nWrong;
    }
    std::printf("room oracle: %s\n", nWrong == 0 ? "passed" : "FAILED");
    return nWrong == 0 ? 0 : 1;
}
