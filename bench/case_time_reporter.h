#pragma once

// The console report of a benchmark program that sets its cases' times against each other once
// they have all run (frame / floor, load / floor).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace lumora {

// One case's time, in the unit the case reports.
struct CaseTime {
    std::string name;  // the run's name, e.g. "Frame/1920/1080/4/real_time"
    double time;
};

class CaseTimeReporter : public benchmark::ConsoleReporter {
public:
    // Coloured only on a terminal, so that the lines printed after the report start clean in a
    // pipe or a file.
    CaseTimeReporter();

    // Prints the runs, and keeps each case's time: the median of its repetitions when the run has
    // repetitions, else its one run's.
    void ReportRuns(const std::vector<Run>& runs) override;

    // The cases in the order they ran.
    const std::vector<CaseTime>& times() const { return times_; }

private:
    std::vector<CaseTime> times_;
    std::vector<bool> is_median_;  // beside times_
};

}  // namespace lumora
