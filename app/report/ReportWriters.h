// What the JSON and CSV writers give besides their rows' writers.
#pragma once

#include "app/report/OutputFormats.h"

#include <string>
#include <vector>

// One measurement's JSON entry as a document of its own, for the file
// saved beside its window.
std::string JsonEntryDocument(const ReportSetting& setting, int nNumber,
                              const ImpulseResult& result, const std::string& windowFile);

// The names of the CSV columns and of an entry's JSON fields, in order
// (the inputs' fields as input1.<name>), for the documentation's check.
std::vector<std::string> CsvColumns();
std::vector<std::string> JsonEntryFields();
std::vector<std::string> JsonSummaryFields();
