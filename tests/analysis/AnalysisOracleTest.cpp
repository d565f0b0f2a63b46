// The oracle's short run, in the suite; `make soak-short` and `make soak`
// run it over 200,000 windows and more (tarvo_analysis_oracle).
#include "Oracle.h"

#include <gtest/gtest.h>

TEST(AnalyseImpulseOracle, NoFalseDoneInRandomWindows) {
    const oracle::Tally tally = oracle::Run(20000, 0x7a3c5e11);
    oracle::PrintTally(tally);
    EXPECT_EQ(tally.nFalseDone, 0);
    EXPECT_EQ(tally.nCleanMissed, 0);
    EXPECT_EQ(tally.nNoiseAlone + tally.nWithClicks, 20000);
}
