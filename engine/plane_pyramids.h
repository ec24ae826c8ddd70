#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/foveate.h"
#include "platform/large_pages.h"

namespace lumora {

enum class Plane { Y = 0, U = 1, V = 2 };

// The pyramids and output planes of one movie, kept from start-up to shutdown. Each plane (Y, and U
// and V unless the movie is grey) has a source pyramid, whose level 0 borrows the movie's current
// plane, and an output pyramid, whose level 0 is an output plane owned here and shown on screen.
// Chroma pyramids start at scale 1, so that masks and fixation points in luma units serve them too.
class PlanePyramids {
public:
    // width x height is the movie's luma size; u_plane and v_plane are its current chroma planes
    // (ignored for a grey movie). Throws "Memory allocation error" or the foveate error text.
    PlanePyramids(int width, int height, bool grey, std::uint8_t* u_plane, std::uint8_t* v_plane,
                  int levels);
    ~PlanePyramids();
    PlanePyramids(const PlanePyramids&) = delete;
    PlanePyramids& operator=(const PlanePyramids&) = delete;

    // Frees the planes and destroys the pyramids; throws the foveate error text if a pyramid cannot
    // be destroyed. Afterwards the object holds nothing and the destructor has nothing to do.
    void Release();

    bool IsGrey() const { return grey_; }
    // U and V exist only for a colour movie.
    Pyramid& Source(Plane plane) { return source_[Index(plane)]; }
    Pyramid& Output(Plane plane) { return output_[Index(plane)]; }
    std::uint8_t* OutputPlane(Plane plane) { return planes_[Index(plane)].get(); }

private:
    int Index(Plane plane) const;
    // Releases whatever is held; returns false if a pyramid could not be destroyed.
    bool ReleaseAll();

    // Output planes are aligned to 2 MiB, so that a large one can have huge pages.
    static LargePageBlock AllocatePlane(std::size_t bytes);

    bool grey_ = false;
    LargePageBlock planes_[3];
    Pyramid source_[3] = {};
    Pyramid output_[3] = {};
};

}  // namespace lumora
