/*
 * Lists the files a run reads and writes by its parameters, each with a role word for messages,
 * and refuses a run whose output is the same file as one of its inputs. Inputs depend on
 * fixation_kind, outputs on decoded_output_filename and save_masks. The comparison is made by
 * OutputThatIsAnInput, whose empty result means no clash.
 */
#include "parameters/run_files.h"

#include <cstdio>

#include "base/failure.h"
#include "parameters/decoded_frame_names.h"

namespace lumora {

std::vector<RoleOfFile> InputFilesOf(const Parameters& parameters) {
    std::vector<RoleOfFile> inputs = {
        {"parameter file", parameters.parameter_file},
        {"movie", parameters.input_filename},
        {"resolution map", parameters.resmap_filename},
    };
    // Only the fixation kind that reads a file counts it: a fixation_src_filename given while
    // another kind is chosen is left out.
    if (parameters.fixation_kind == FixationKind::File) {
        inputs.push_back({"fixation file", parameters.fixation_src_filename});
    } else if (parameters.fixation_kind == FixationKind::Dll) {
        inputs.push_back({"fixation plug-in", parameters.fixation_src_dll_filename});
    }
    return inputs;
}

std::vector<RoleOfFile> OutputFilesOf(const Parameters& parameters) {
    std::vector<RoleOfFile> outputs = {
        {"log file", parameters.log_filename},
        {"fixation log", parameters.fixation_log_filename},
    };
    if (!parameters.decoded_output_filename.empty()) {
        // Only the first: the others follow from the movie's length. A pattern that is refused is
        // refused, with its own message, where the run reads it.
        try {
            // DecodedFrameNames throws Failure for a pattern it refuses; the catch keeps listing
            // outputs from failing for it.
            DecodedFrameNames names(parameters.decoded_output_filename);
            outputs.push_back({"decoded frame", names.Format(0)});
        } catch (const Failure&) {
        }
    }
    const std::vector<RoleOfFile> masks = MaskFilesOf(parameters);
    outputs.insert(outputs.end(), masks.begin(), masks.end());
    return outputs;
}

std::vector<RoleOfFile> MaskFilesOf(const Parameters& parameters) {
    std::vector<RoleOfFile> masks;
    if (parameters.save_masks == 0) return masks;
    // Example: pyramid_levels 5 gives mask00.bmp to mask03.bmp, one fewer than the levels; 1 or
    // less gives none, and n stays below 100 so "%02d" keeps two digits.
    for (int n = 0; n + 1 < parameters.pyramid_levels && n < 100; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "mask%02d.bmp", n);
        masks.push_back({"mask file", name});
    }
    return masks;
}

void RefuseOutputsThatAreInputs(const std::vector<RoleOfFile>& outputs, const std::vector<RoleOfFile>& inputs) {
    // An empty text means no output matched any input.
    const std::string refusal = OutputThatIsAnInput(outputs, inputs);
    if (!refusal.empty()) throw Failure(refusal);
}

}  // namespace lumora
