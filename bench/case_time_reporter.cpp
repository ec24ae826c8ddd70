/*
 * Extends the benchmark console reporter to also record one real time per run name, in first-seen
 * order, for comparison after all runs.
 */
#include "bench/case_time_reporter.h"

#include <unistd.h>

#include <cstddef>

namespace lumora {

CaseTimeReporter::CaseTimeReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

void CaseTimeReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // Aggregates other than the median, such as the mean and the standard deviation, are
        // skipped.
        if (run.run_type == Run::RT_Aggregate && !median) continue;
        const std::string name = run.run_name.str();
        std::size_t at = 0;
        while (at < times_.size() && times_[at].name != name) ++at;
        // A linear search by name; a new name gets a slot in both parallel vectors.
        if (at == times_.size()) {
            times_.push_back({name, 0.0});
            is_median_.push_back(false);
        }
        // A median replaces the single runs it summarises.
        if (median || !is_median_[at]) {
            times_[at].time = run.GetAdjustedRealTime();
            is_median_[at] = median;
        }
    }
}

}  // namespace lumora
