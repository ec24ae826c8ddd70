#pragma once

#include <string>

#include "fixation/fixation_driver.h"
#include "fixation/fixation_file.h"

namespace lumora {

// The gaze comes from a text file that another program keeps writing, one line per frame, in
// movie pixels (see FixationFile).
class FileFixationDriver final : public FixationDriver {
public:
    explicit FileFixationDriver(const FixationDriverContext& context);
    // Throws "A valid fixation source filename was not specified" for an empty name and the
    // messages of FixationFile.
    FileFixationDriver(const std::string& file_name, FixationFileLock lock);

    void Query(const VideoGeometry&, std::int32_t, std::int32_t, std::int32_t& x, std::int32_t& y) override {
        ReadNext(x, y);
        StampSampleNow();
    }
    // The next fixation of the file; throws the messages of FixationFile::ReadNext.
    void ReadNext(std::int32_t& x, std::int32_t& y) { file_.ReadNext(x, y); }

private:
    FixationFile file_;
};

}  // namespace lumora
