#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// Reads "WxH" (two whole numbers, both at least 1) into width and height. Otherwise throws
// lumora::Failure "invalid NAME TEXT (expected WxH, both at least 1, e.g. 640x480)", where `name`
// is how the tool calls the value in its messages.
void ParseSize(const std::string& text, const char* name, int32_t* width, int32_t* height);

}  // namespace lumora
