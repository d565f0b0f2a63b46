// The plain text: a line of the devices, then each measurement as the
// screen gives its lag with each input's figures, then (after more than
// one) a summary of the lags.
#include "app/report/ReportFigures.h"
#include "app/report/ReportWriters.h"
#include "measure/ResultText.h"
#include "measure/TextCatalog.h"
#include "platform/text/Quote.h"

#include <algorithm>
#include <string_view>

namespace {

using namespace report;

// A level as the text gives it: "-6.0 dBFS", or "silent".
std::string LevelText(double dAmplitude) {
    const std::optional<double> level = Level(dAmplitude);
    return level ? FillText(TextId::ReportLevel, {Fixed(*level, kLevelDecimals)})
                 : std::string(UserText(TextId::ReportSilent));
}

// How many characters a UTF-8 text shows, for aligning the inputs' names.
size_t Columns(std::string_view text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string ChannelText(TextId name, const ChannelFigures& figures) {
    // The two names end in one column, whatever the language makes them.
    const std::string_view one = UserText(TextId::ReportInput1);
    const std::string_view two = UserText(TextId::ReportInput2);
    const std::string_view own = UserText(name);
    const size_t nWidth = std::max(Columns(one), Columns(two));
    std::string line = "   " + std::string(own) + std::string(nWidth - Columns(own) + 1, ' ');
    line += figures.arrival > 0 ? FillText(TextId::ReportArrival, {std::to_string(figures.arrival)})
                                : std::string(UserText(TextId::ReportNoArrival));
    line += ", " + FillText(TextId::ReportPeak, {LevelText(figures.peak)});
    line += ", " + FillText(TextId::ReportNoiseFloor, {LevelText(figures.noiseRms)});
    if (figures.clipped) {
        line += std::string(", ") + UserText(TextId::ReportClipping);
    }
    return line + "\n";
}

std::string TextMeasurement(int nNumber, const ImpulseResult& result,
                            const std::string& windowFile) {
    const std::string number = std::to_string(nNumber);
    const std::string why = ReasonText(result);
    std::string line;
    if (result.found) {
        line = FillText(TextId::ReportLag,
                        {number, std::to_string(result.lagSamples), LagLine(result.lagSeconds)});
        if (result.warning != MeasureWarning::None) {
            line += FillText(TextId::ReportWarning, {why, WarningWord(result.warning)});
        }
    } else {
        line = FillText(TextId::ReportNoLag, {number, why.empty() ? StatusText(result) : why,
                                              ReasonWord(result.reason)});
    }
    line += "\n" + ChannelText(TextId::ReportInput1, result.channel1) +
            ChannelText(TextId::ReportInput2, result.channel2);
    return windowFile.empty()
               ? line
               : line + "   " + FillText(TextId::ReportWindowSaved, {windowFile}) + "\n";
}

std::string TextSummary(const LagSummary& summary) {
    std::string line = FillText(TextId::ReportFoundOf,
                                {std::to_string(summary.nFound), std::to_string(summary.nCount)});
    if (summary.nFound == 0) {
        return line + "\n";
    }
    line += "; " +
            FillText(TextId::ReportSummarySamples,
                     {Fixed(summary.dMean, kSummaryDecimals),
                      Fixed(summary.dMedian, kSummaryDecimals), std::to_string(summary.nMin),
                      std::to_string(summary.nMax), std::to_string(summary.nSpread)}) +
            "\n";
    const auto ms = [](double dSamples) { return Fixed(dSamples / kSamplesPerMs, kLagDecimals); };
    return line +
           FillText(TextId::ReportSummaryMs,
                    {ms(summary.dMean), ms(summary.dMedian), ms(summary.nMin), ms(summary.nMax),
                     ms(summary.nSpread)}) +
           "\n";
}

std::string TextHead(const ReportSetting& setting) {
    // A name from the environment may hold a line break: it stays one line.
    return FillText(TextId::ReportDevices,
                    {PrintablePath(setting.inputDevice), PrintablePath(setting.outputDevice)}) +
           "\n";
}

std::string TextEntry(const ReportSetting& /*setting*/, int nNumber, const ImpulseResult& result,
                      const std::string& windowFile) {
    return TextMeasurement(nNumber, result, windowFile);
}

std::string TextTail(const ReportSetting& /*setting*/, const std::vector<ImpulseResult>& results) {
    return results.size() > 1 ? TextSummary(SummariseLags(results)) : "";
}

} // namespace

// The row of OutputFormats.cpp points here.
extern const ReportWriter kTextReportWriter = {TextHead, TextEntry, TextTail};
