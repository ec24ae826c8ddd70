#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fixation/fixation_driver.h"
#include "fixation/fixation_kind.h"
#include "fixation/gaze_source_address.h"

namespace lumora {

// One row of the driver table: the kind's name as `fixation_src` gives it, its code, and the
// function that opens a driver of that kind.
struct FixationDriverEntry {
    const char* name;
    FixationKind kind;
    std::unique_ptr<FixationDriver> (*open)(const FixationDriverContext& context);
    // Chosen by `lumora --gaze` with its address, never by `fixation_src`.
    bool by_gaze_option = false;
};

// Every fixation driver, one row per kind. Adding a kind is a new driver file and a new row.
std::span<const FixationDriverEntry> FixationDrivers();

// The names `fixation_src` may give, in the table's order: rows chosen by --gaze are left out, since
// the parameter file has no address for them.
std::vector<std::string> FixationSourceNames();

// The row whose name, one of FixationSourceNames, matches `name` ignoring case, or null.
const FixationDriverEntry* FindFixationDriver(const std::string& name);

// The kind of the driver that speaks `protocol`.
FixationKind KindOfTracker(TrackerProtocol protocol);

// The row of `kind`, or null for a value that names no kind.
const FixationDriverEntry* FindFixationDriver(FixationKind kind);

}  // namespace lumora
