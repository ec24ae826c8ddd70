#include "fixation/fixation_drivers.h"

#include <strings.h>

#include "fixation/cursor_driver.h"
#include "fixation/file_driver.h"
#include "fixation/network_driver.h"
#include "fixation/plugin_driver.h"
#include "fixation/serial_driver.h"

namespace lumora {
namespace {

template <typename Driver>
std::unique_ptr<FixationDriver> Open(const FixationDriverContext& context) {
    return std::make_unique<Driver>(context);
}

constexpr FixationDriverEntry kDrivers[] = {
    {"cursor", FixationKind::Cursor, &Open<CursorFixationDriver>},
    {"serial", FixationKind::Serial, &Open<SerialFixationDriver>},
    {"file", FixationKind::File, &Open<FileFixationDriver>},
    {"dll", FixationKind::Dll, &Open<PluginFixationDriver>},
    {"network", FixationKind::Network, &Open<NetworkFixationDriver>},
};

}  // namespace

std::span<const FixationDriverEntry> FixationDrivers() { return kDrivers; }

const FixationDriverEntry* FindFixationDriver(const std::string& name) {
    for (const FixationDriverEntry& entry : kDrivers) {
        if (::strcasecmp(name.c_str(), entry.name) == 0) return &entry;
    }
    return nullptr;
}

const FixationDriverEntry* FindFixationDriver(FixationKind kind) {
    for (const FixationDriverEntry& entry : kDrivers) {
        if (entry.kind == kind) return &entry;
    }
    return nullptr;
}

}  // namespace lumora
