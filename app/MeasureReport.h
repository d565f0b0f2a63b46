// What `tarvo --measure` prints, made from results alone (no devices), so
// that every format can be checked on results made by hand: plain text,
// JSON or CSV (report/OutputFormats.h holds the formats' table, each
// writer in its own file), written a measurement at a time as each
// completes, and a summary of the lags when there was more than one.
//
// Head, then each measurement, then the tail make the whole output; each
// piece is complete when written, so that a run stopped between two
// measurements ends with a whole document (the JSON document's tail closes
// it). The machine formats give every figure with the same precision: ms,
// feet and meters to three decimals, dBFS to one, the summary's samples to
// one; the text format gives the lag as the screen rounds it.
#pragma once

#include "app/report/LagSummary.h"
#include "app/report/OutputFormats.h"
#include "app/report/ReportWriters.h"
#include "measure/ImpulseResult.h"

#include <string>
#include <vector>

// Printed before the first measurement (the text's device line, the CSV
// header, the JSON document's opening), after each (nNumber counts from 1;
// windowFile names the saved window, empty when none was saved), and after
// the last (the summary, the JSON document's close).
std::string ReportHead(const ReportSetting& setting);
std::string ReportMeasurement(const ReportSetting& setting, int nNumber,
                              const ImpulseResult& result, const std::string& windowFile = "");
std::string ReportTail(const ReportSetting& setting, const std::vector<ImpulseResult>& results);
