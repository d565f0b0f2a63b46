// Every text and word made from a measurement's result: the status line,
// the reason line the screen shows under the results (both from the text
// catalog), and the stable words that scripts read.
#pragma once

#include "measure/ImpulseResult.h"

#include <string>

// "Done" or "Error - Increase Volume".
const char* StatusText(const ImpulseResult& result);

// The reason in plain words with what to do, or the warning beside a lag
// that was found; empty after a clean result. UTF-8.
std::string ReasonText(const ImpulseResult& result);

// A stable lower-case word for the reason ("none", "no_analyser", ...) and
// for the warning ("none", "clipping_1", ...), for machine-readable output.
const char* ReasonWord(MeasureReason reason);
const char* WarningWord(MeasureWarning warning);

// The text shown before any tap when the analyser is missing.
const char* NoAnalyserText();
