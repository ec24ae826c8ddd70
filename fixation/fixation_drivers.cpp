/*
 * Holds the table of fixation drivers and the lookups over it; each row pairs a name and a kind
 * with a function that builds the driver from the context. Plain sources are built directly by
 * Open. The three tracker rows wrap a protocol link, built from the settings' tracker address, in
 * TrackerFixationDriver. They are marked as chosen by --gaze, so the name list and the lookup by
 * name skip them, while the lookup by kind still finds them.
 */
#include "fixation/fixation_drivers.h"

#include <strings.h>

#include "fixation/cursor_driver.h"
#include "fixation/file_driver.h"
#include "fixation/network_driver.h"
#include "fixation/plugin_driver.h"
#include "fixation/lsl_link.h"
#include "fixation/open_gaze_link.h"
#include "fixation/pupil_link.h"
#include "fixation/serial_driver.h"
#include "fixation/tracker_driver.h"

namespace lumora {
namespace {

template <typename Driver>
std::unique_ptr<FixationDriver> Open(const FixationDriverContext& context) {
    return std::make_unique<Driver>(context);
}

// A tracker's driver: its protocol's link under the driver that receives on a thread of its own.
template <typename Link>
std::unique_ptr<FixationDriver> OpenTracker(const FixationDriverContext& context) {
    return std::make_unique<TrackerFixationDriver>(context, std::make_unique<Link>(context.settings.tracker));
}

// Row order is the order that FixationSourceNames reports.
constexpr FixationDriverEntry kDrivers[] = {
    {"cursor", FixationKind::Cursor, &Open<CursorFixationDriver>},
    {"serial", FixationKind::Serial, &Open<SerialFixationDriver>},
    {"file", FixationKind::File, &Open<FileFixationDriver>},
    {"dll", FixationKind::Dll, &Open<PluginFixationDriver>},
    {"network", FixationKind::Network, &Open<NetworkFixationDriver>},
    {"pupil", FixationKind::PupilCore, &OpenTracker<PupilLink>, true},
    {"opengaze", FixationKind::OpenGaze, &OpenTracker<OpenGazeLink>, true},
    {"lsl", FixationKind::Lsl, &OpenTracker<LslLink>, true},
};

}  // namespace

std::span<const FixationDriverEntry> FixationDrivers() { return kDrivers; }

std::vector<std::string> FixationSourceNames() {
    std::vector<std::string> names;
    for (const FixationDriverEntry& entry : kDrivers) {
        if (!entry.by_gaze_option) names.emplace_back(entry.name);
    }
    return names;
}

const FixationDriverEntry* FindFixationDriver(const std::string& name) {
    for (const FixationDriverEntry& entry : kDrivers) {
        // strcasecmp makes "Cursor" and "cursor" match the same row; a tracker name such as
        // "pupil" gives null.
        if (!entry.by_gaze_option && ::strcasecmp(name.c_str(), entry.name) == 0) return &entry;
    }
    return nullptr;
}

FixationKind KindOfTracker(TrackerProtocol protocol) {
    switch (protocol) {
        case TrackerProtocol::PupilCore:
            return FixationKind::PupilCore;
        case TrackerProtocol::OpenGaze:
            return FixationKind::OpenGaze;
        case TrackerProtocol::Lsl:
            // Lsl falls out of the switch, so a value outside the enum also ends as Lsl.
            break;
    }
    return FixationKind::Lsl;
}

const FixationDriverEntry* FindFixationDriver(FixationKind kind) {
    for (const FixationDriverEntry& entry : kDrivers) {
        // Every row is checked, so a kind missing from the table returns null.
        if (entry.kind == kind) return &entry;
    }
    return nullptr;
}

}  // namespace lumora
