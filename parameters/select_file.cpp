#include "parameters/select_file.h"

#include <cstdio>

#include "parameters/parameter_file.h"
#include "base/failure.h"
#include "platform/current_directory.h"
#include "platform/file_dialog.h"

namespace lumora {

namespace {
constexpr std::size_t kMinimumBufferSize = 260;
}

bool SelectFile(std::string& name, std::size_t buffer_size, const FileFilter& filter, const std::string& title) {
    const std::string current = GetCurrentDirectory();
    if (current.empty() || current.size() > kMaxTextLength) {
        throw Failure("Could not get current working directory");
    }
    if (buffer_size < kMinimumBufferSize) throw Failure("Insufficient filename length");

    std::string chosen;
    switch (ShowOpenFileDialog(filter.description, filter.pattern, title, chosen)) {
        case FileDialogResult::Chosen:
            if (chosen.size() + 1 > buffer_size) throw Failure("Too many files were specified");
            name = chosen;
            return true;
        case FileDialogResult::Cancelled:
            return false;
        case FileDialogResult::Failed:
            break;
        case FileDialogResult::Unavailable:
            // Nobody can answer, which is no cancel by the user: said on a line of its own, then handled
            // as a cancel, as runs without a desktop or terminal always were.
            std::printf("No file dialog could be shown: there is no desktop with zenity and no terminal to type a "
                        "file name on\n");
            return false;
    }
    throw Failure("Unknown error in GetOpenFilename dialog box");
}

}  // namespace lumora
