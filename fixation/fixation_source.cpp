/*
 * Builds the fixation source: the gaze starts at the movie's centre, and the driver registered for
 * settings.kind is opened to do the reading that Query forwards to.
 */
#include "fixation/fixation_source.h"

#include "base/failure.h"
#include "fixation/fixation_drivers.h"

namespace lumora {
namespace {

std::unique_ptr<FixationDriver> OpenDriver(const FixationSettings& settings, LogFile& log,
                                           CursorAccess& cursor) {
    const FixationDriverEntry* entry = FindFixationDriver(settings.kind);
    if (entry == nullptr) throw Failure("Invalid fixation source type value");
    return entry->open(FixationDriverContext{settings, log, cursor});
}

}  // namespace

FixationSource::FixationSource(const FixationSettings& settings, LogFile& log, CursorAccess& cursor)
    : x_(settings.movie_width / 2), y_(settings.movie_height / 2), driver_(OpenDriver(settings, log, cursor)) {}

FixationSource::~FixationSource() = default;

}  // namespace lumora
