// What `tarvo --measure` prints, made from results alone (no devices), so
// that every format can be checked on results made by hand: plain text,
// JSON or CSV, written a measurement at a time as each completes, and a
// summary of the lags when there was more than one.
//
// Head, then each measurement, then the tail make the whole output; each
// piece is complete when written, so that a run stopped between two
// measurements ends with a whole document (the JSON document's tail closes
// it). The machine formats give every figure with the same precision: ms,
// feet and meters to three decimals, dBFS to one, the summary's samples to
// one; the text format gives the lag as the screen rounds it.
#pragma once

#include "app/ProgramArgs.h"
#include "measure/ImpulseResult.h"

#include <cstdint>
#include <string>
#include <vector>

struct LagSummary {
    int nCount = 0; // measurements
    int nFound = 0; // of them with a lag; the figures below are theirs
    double dMean = 0.0;
    double dMedian = 0.0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    int32_t nSpread = 0; // max - min
};

LagSummary SummariseLags(const std::vector<ImpulseResult>& results);

// A channel's level in dB relative to full scale (32768), for a positive
// amplitude; false for none (silence has no level).
bool LevelDbfs(double dAmplitude, double& dDbfs);

// How the run is reported: its format and the devices it measures with.
struct ReportSetting {
    MeasureFormat format = MeasureFormat::Text;
    std::string inputDevice; // as DescribeDevices names it
    std::string outputDevice;
};

// Printed before the first measurement (the text's device line, the CSV
// header, the JSON document's opening), after each (nNumber counts from 1;
// windowFile names the saved window, empty when none was saved), and after
// the last (the summary, the JSON document's close).
std::string ReportHead(const ReportSetting& setting);
std::string ReportMeasurement(const ReportSetting& setting, int nNumber,
                              const ImpulseResult& result, const std::string& windowFile = "");
std::string ReportTail(const ReportSetting& setting, const std::vector<ImpulseResult>& results);

// One measurement's JSON entry as a document of its own, for the file
// saved beside its window.
std::string JsonEntryDocument(const ReportSetting& setting, int nNumber,
                              const ImpulseResult& result, const std::string& windowFile);

// The names of the CSV columns and of an entry's JSON fields, in order
// (the inputs' fields as input1.<name>), for the documentation's check.
std::vector<std::string> CsvColumns();
std::vector<std::string> JsonEntryFields();
std::vector<std::string> JsonSummaryFields();
