#include "engine/plane_pyramids.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/failure.h"
#include "platform/large_pages.h"

namespace lumora {

namespace {

void Create(Pyramid& pyramid, const Image& base, int levels) {
    if (!CreatePyramid(&pyramid, &base, levels)) {
        // A half-made pyramid keeps what it got; give it back before reporting.
        const Failure failure(GetFoveateError());
        DestroyPyramid(&pyramid);
        throw failure;
    }
}

std::size_t Bytes(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

// A zero-filled plane: where an expand into level 0 has nothing to do, nothing else writes it, and
// the screen must never show uninitialised memory.
LargePageBlock PlanePyramids::AllocatePlane(std::size_t bytes) {
    LargePageBlock plane = AllocateLargePageBlock(bytes);
    if (plane == nullptr) throw Failure("Memory allocation error");
    return plane;
}

PlanePyramids::PlanePyramids(int width, int height, bool grey, std::uint8_t* u_plane,
                             std::uint8_t* v_plane, int levels)
    : grey_(grey) {
    try {
        planes_[0] = AllocatePlane(Bytes(width, height));
        Create(source_[0], Image{width, height, width, 0, nullptr}, levels);
        Create(output_[0], Image{width, height, width, 0, planes_[0].get()}, levels);
        if (grey_) return;

        planes_[1] = AllocatePlane(Bytes(width / 2, height / 2));
        planes_[2] = AllocatePlane(Bytes(width / 2, height / 2));
        Create(source_[1], Image{width, height, width, 1, u_plane}, levels);
        Create(source_[2], Image{width, height, width, 1, v_plane}, levels);
        Create(output_[1], Image{width, height, width, 1, planes_[1].get()}, levels);
        Create(output_[2], Image{width, height, width, 1, planes_[2].get()}, levels);
    } catch (...) {
        ReleaseAll();
        throw;
    }
}

PlanePyramids::~PlanePyramids() {
    if (!ReleaseAll()) std::printf("Could not release the pyramids: %s\n", GetFoveateError());
}

void PlanePyramids::Release() {
    if (!ReleaseAll()) throw Failure(GetFoveateError());
}

bool PlanePyramids::ReleaseAll() {
    // Pyramids never created (grey movie, failed start-up) are zeroed records, which destroy to
    // nothing; a destroyed one is zeroed again, so releasing twice is harmless.
    bool released = true;
    planes_[0].reset();
    released &= DestroyPyramid(&source_[0]) == 1;
    released &= DestroyPyramid(&output_[0]) == 1;
    planes_[1].reset();
    planes_[2].reset();
    for (Pyramid* pyramid : {&source_[1], &source_[2], &output_[1], &output_[2]}) {
        released &= DestroyPyramid(pyramid) == 1;
    }
    return released;
}

int PlanePyramids::Index(Plane plane) const {
    const int index = static_cast<int>(plane);
    assert(index == 0 || !grey_);
    return index;
}

}  // namespace lumora
