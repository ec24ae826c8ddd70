/*
 * Refuses an output that names the same file as the input, unless either name is "-".
 */
#include "base/failure.h"
#include "platform/same_file.h"
#include "tools/luvtool/commands.h"

namespace lumora {

void RefuseOutputThatIsTheInput(const std::string& in_name, const std::string& out_name) {
    if (in_name == "-" || out_name == "-") return;
    const std::string refusal = OutputThatIsAnInput({{"output", out_name}}, {{"input", in_name}});
    if (!refusal.empty()) throw Failure(refusal);
}

}  // namespace lumora
