#include "setup/threads_option.h"

#include <charconv>
#include <cstring>

#include "platform/worker_threads.h"

namespace lumora {

std::string ReadThreadsOption(const char* value, int& threads) {
    const std::string wanted = "The option --threads needs a whole number from 1 to " + std::to_string(kMaxWorkerThreads);
    if (value == nullptr || value[0] == '\0') return wanted;
    const char* end = value + std::strlen(value);
    int number = 0;
    const auto [stop, error] = std::from_chars(value, end, number);
    if (error != std::errc() || stop != end || number < 1 || number > kMaxWorkerThreads) {
        return wanted + ", not \"" + value + "\"";
    }
    threads = number;
    return {};
}

}  // namespace lumora
