#include "engine/filter.h"

namespace lumora {

namespace {

const char* filter_error = "No error";

int Fail() {
    filter_error = "Invalid parameters";
    return 0;
}

}  // namespace

const char* GetFilterError() { return filter_error; }

// Bodies follow; these placeholders only validate their arguments.
int Reduce(const Image* source, const Image* destination) {
    if (source == nullptr || destination == nullptr) return Fail();
    return 1;
}

int Expand(const Image* coarse, const Image* fine) {
    if (coarse == nullptr || fine == nullptr) return Fail();
    return 1;
}

int Blend(const Image* source, const Image* destination, const Image* mask, const Rect* rectangle,
          int origin_x, int origin_y) {
    (void)rectangle;
    (void)origin_x;
    (void)origin_y;
    if (source == nullptr || destination == nullptr || mask == nullptr) return Fail();
    return 1;
}

}  // namespace lumora
