/*
 * Checks the table of fixation drivers. Each of the five kinds a parameter file can name must be
 * found by its name, matched without regard to case, and by its numeric code. Each of the three
 * trackers that --gaze selects must map through KindOfTracker to an entry flagged by_gaze_option.
 * Near misses, an empty name and codes outside the table must find nothing.
 */
#include <gtest/gtest.h>

#include "fixation/fixation_drivers.h"

namespace lumora {
namespace {

TEST(FixationDrivers, FindsEachKindByItsNameIgnoringCaseAndByItsCode) {
    struct Case {
        const char* name;
        const char* spelled;
        std::int32_t code;
    } const cases[] = {{"cursor", "CURSOR", 0}, {"serial", "Serial", 1}, {"file", "file", 2},
                       {"dll", "DLL", 3},       {"network", "NetWork", 4}};
    // The parameter file's five kinds, then the trackers that only --gaze chooses.
    ASSERT_EQ(FixationDrivers().size(), std::size(cases) + 3);
    for (const Case& c : cases) {
        const FixationDriverEntry* by_name = FindFixationDriver(c.spelled);
        ASSERT_NE(by_name, nullptr) << c.spelled;
        EXPECT_EQ(static_cast<std::int32_t>(by_name->kind), c.code) << c.spelled;
        const FixationDriverEntry* by_code = FindFixationDriver(static_cast<FixationKind>(c.code));
        ASSERT_NE(by_code, nullptr) << c.code;
        EXPECT_STREQ(by_code->name, c.name);
        EXPECT_NE(by_code->open, nullptr);
    }
    // A trailing space, a plural or an unknown word all miss. The trackers' own names miss too,
    // even though their entries carry those names, so tracker entries are reached only through
    // their kind.
    for (const char* name : {"", "mouse", "cursor ", "files", "tcp", "pupil", "opengaze", "lsl"}) {
        EXPECT_EQ(FindFixationDriver(name), nullptr) << '"' << name << '"';
    }
    // -1 and 8 lie just outside the codes 0 to 7 that the table holds.
    for (std::int32_t code : {-1, 8}) EXPECT_EQ(FindFixationDriver(static_cast<FixationKind>(code)), nullptr);
}

TEST(FixationDrivers, HasADriverForEachTrackerThatGazeNames) {
    struct Case {
        TrackerProtocol protocol;
        const char* name;
        std::int32_t code;
    } const cases[] = {{TrackerProtocol::PupilCore, "pupil", 5},
                       {TrackerProtocol::OpenGaze, "opengaze", 6},
                       {TrackerProtocol::Lsl, "lsl", 7}};
    for (const Case& c : cases) {
        // The trackers' codes 5 to 7 follow the five parameter-file kinds 0 to 4.
        EXPECT_EQ(static_cast<std::int32_t>(KindOfTracker(c.protocol)), c.code) << c.name;
        const FixationDriverEntry* entry = FindFixationDriver(KindOfTracker(c.protocol));
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_STREQ(entry->name, c.name);
        EXPECT_TRUE(entry->by_gaze_option);
        EXPECT_NE(entry->open, nullptr);
    }
}

}  // namespace
}  // namespace lumora
