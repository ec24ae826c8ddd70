/*
 * Compares every existing regular output with every existing input by the device and inode that
 * stat reports, so two different names for one file still match.
 */
#include "platform/same_file.h"

#include <sys/stat.h>

namespace lumora {

std::string OutputThatIsAnInput(const std::vector<RoleOfFile>& outputs, const std::vector<RoleOfFile>& inputs) {
    for (const RoleOfFile& output : outputs) {
        struct stat written {};
        // An output that is absent, or is a device or FIFO, is skipped; an input needs only to
        // exist.
        if (output.name.empty() || ::stat(output.name.c_str(), &written) != 0 || !S_ISREG(written.st_mode)) continue;
        for (const RoleOfFile& input : inputs) {
            struct stat read {};
            if (input.name.empty() || ::stat(input.name.c_str(), &read) != 0) continue;
            if (read.st_dev == written.st_dev && read.st_ino == written.st_ino) {
                return "The " + output.role + " " + output.name + " is the same file as the " + input.role + " " +
                       input.name + "; an output may not replace an input";
            }
        }
    }
    return {};
}

}  // namespace lumora
