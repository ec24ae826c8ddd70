#pragma once

#include <array>
#include <cstdint>

namespace lumora {

// The rhythm of the presents over the last second or so: the refresh period (the lower quartile of
// the intervals between presents, which missed refreshes do not stretch) and a high percentile of the
// frames' work, from a fixed ring of the latest frames; and the lead, how long before the refresh a
// frame must start to make it. Nothing is allocated after construction.
class PresentTiming {
public:
    // A frame whose present returned at `present_us` after `work_us` of work.
    void Record(std::int64_t present_us, std::int64_t work_us);

    // 0 while too few presents are known.
    std::int64_t period_us() const { return period_us_; }
    std::int64_t work_p95_us() const { return work_p95_us_; }
    // When the latest present returned; 0 before the first.
    std::int64_t last_present_us() const { return last_present_us_; }
    // How long before the next refresh the next frame should start: half a period at first, an
    // eighth of a period more after each missed refresh, a 1024th less after each one made,
    // never under the work's 95th percentile plus 1 ms. It settles just above what a frame needs
    // besides its work (the present's own copy, the wake-up's lateness), which cannot be measured
    // apart from the present's wait for the refresh. 0 while the period is unknown.
    std::int64_t lead_us() const { return lead_us_; }

private:
    // Enough for a second at 500 Hz; a faster screen gets a shorter window.
    static constexpr int kCapacity = 512;
    static constexpr std::int64_t kWindowUs = 1000000;
    static constexpr int kMinimumIntervals = 8;
    static constexpr std::int64_t kMinimumMarginUs = 1000;

    void AdjustLead(std::int64_t interval_us);

    std::array<std::int64_t, kCapacity> presents_{};
    std::array<std::int64_t, kCapacity> works_{};
    std::array<std::int64_t, kCapacity> scratch_{};
    int count_ = 0;
    int newest_ = -1;
    std::int64_t period_us_ = 0;
    std::int64_t work_p95_us_ = 0;
    std::int64_t last_present_us_ = 0;
    std::int64_t lead_us_ = 0;
};

}  // namespace lumora
