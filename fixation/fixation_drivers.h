#pragma once

#include <memory>
#include <span>
#include <string>

#include "fixation/fixation_driver.h"
#include "fixation/fixation_kind.h"

namespace lumora {

// One row of the driver table: the kind's name as `fixation_src` gives it, its code, and the
// function that opens a driver of that kind.
struct FixationDriverEntry {
    const char* name;
    FixationKind kind;
    std::unique_ptr<FixationDriver> (*open)(const FixationDriverContext& context);
};

// Every fixation driver, one row per kind. Adding a kind is a new driver file and a new row.
std::span<const FixationDriverEntry> FixationDrivers();

// The row whose name matches `name` ignoring case, or null.
const FixationDriverEntry* FindFixationDriver(const std::string& name);

// The row of `kind`, or null for a value that names no kind.
const FixationDriverEntry* FindFixationDriver(FixationKind kind);

}  // namespace lumora
