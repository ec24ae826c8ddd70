// End-to-end check of the engine against a deliberately plain, one-sample-at-a-time rendering of the
// rules: masks from the map (through mask values worked out by hand), cropping, centres, region search, placement, bit count, reduce and the
// reconstruction with its expand and point-sampled blend. Random maps, frames, fixations and
// settings; luma pyramids (base scale 0) and chroma pyramids (base scale 1).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <vector>

#include "engine/filter.h"
#include "engine/foveate.h"
#include "engine/mask_set.h"
#include "engine/reconstruct.h"

namespace lumora {
namespace {

// Plain row-major ints with no stride; negative sizes become 0, so an empty level is a 0 x 0 grid.
struct Grid {
    int w = 0;
    int h = 0;
    std::vector<int> v;
    Grid() = default;
    Grid(int width, int height, int fill = 0)
        : w(std::max(width, 0)), h(std::max(height, 0)), v(static_cast<std::size_t>(w) * h, fill) {}
    int& at(int x, int y) { return v[static_cast<std::size_t>(y) * w + x]; }
    int at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};

// 64-bit corners, so block sizes shifted by the mask index and fixation offsets cannot overflow.
struct PlainRect {
    long long x1, y1, x2, y2;
};

// ---- masks -------------------------------------------------------------------------------------

// The maps are made of these samples only, so that every mask value below is a worked number
// rather than the blending formula once more.
constexpr int kMapSamples[] = {0, 40, 100, 160, 200, 255};

// Mask 0 at sample s, worked out by hand. With t = s / 255 the map asks for the frequency t x fc_0,
// where level 0 passes c^(t^2) and level 1 passes c^(4 t^2) (sigma_1 = sigma_0 / 2), so the weight of
// level 0 is (c - c^(4 t^2)) / (c^(t^2) - c^(4 t^2)), times 255 and truncated. t^2 is 0.393695 at 160
// and 0.615148 at 200.
struct WorkedValue {
    double criterion;
    int sample;
    int value;
};
constexpr WorkedValue kMaskZero[] = {
    {0.5, 160, 98},    // (0.5 - 0.335695) / (0.761178 - 0.335695) x 255 = 98.47
    {0.5, 200, 172},   // (0.5 - 0.181672) / (0.652863 - 0.181672) x 255 = 172.27
    {0.3, 160, 80},    // (0.3 - 0.150169) / (0.622509 - 0.150169) x 255 = 80.89
    {0.3, 200, 148},   // (0.3 - 0.051690) / (0.476817 - 0.051690) x 255 = 148.94
    {0.8, 160, 115},   // (0.8 - 0.703701) / (0.915898 - 0.703701) x 255 = 115.72
    {0.8, 200, 192},   // (0.8 - 0.577489) / (0.871738 - 0.577489) x 255 = 192.83
    {0.05, 160, 35},   // (0.05 - 0.008936) / (0.307462 - 0.008936) x 255 = 35.08
    {0.05, 200, 79},   // (0.05 - 0.000629) / (0.158370 - 0.000629) x 255 = 79.81
};

// Mask k at sample g is mask 0 at g x 2^k: 0 while that is below 255 / 2, 255 from 255 on, a worked
// value in between. Criterion 1 keeps every level in full everywhere.
int KnownRatio(int k, int g, double criterion) {
    // Criterion 1 short-cuts before any table lookup.
    if (criterion == 1.0) return 255;
    // E.g. g = 40 for mask 2 gives s = 160. Over the map samples, every s above 127 and below 255
    // is 160 or 200, so the table covers all cases apart from criterion 1.
    const int s = g << k;
    if (2 * s < 255) return 0;
    if (s >= 255) return 255;
    for (const WorkedValue& worked : kMaskZero) {
        if (worked.criterion == criterion && worked.sample == s) return worked.value;
    }
    // Any other criterion and sample pair falls outside the table and fails the test.
    ADD_FAILURE() << "no worked value for criterion " << criterion << " at sample " << s;
    return -1;
}

// One mask cropped to its non-zero box, the map's centre relative to that box's corner, and the
// runs found inside the crop.
struct PlainMask {
    Grid mask;  // cropped
    int cx = 0;
    int cy = 0;
    std::vector<PlainRect> regions;
};

// The block is clipped to the grid, so a block over the right or bottom edge checks only its inner
// part.
bool BlockNonEmpty(const Grid& m, long long x, long long y, long long bw, long long bh) {
    for (long long r = y; r < std::min<long long>(y + bh, m.h); ++r) {
        for (long long c = x; c < std::min<long long>(x + bw, m.w); ++c) {
            if (m.at(static_cast<int>(c), static_cast<int>(r)) != 0) return true;
        }
    }
    return false;
}

// For each block row, empty blocks are skipped, a run grows while the next block is non-empty, and
// its end is clipped to the grid. A block side below 1 gives no runs, as FindRegion does.
std::vector<PlainRect> PlainRegions(const Grid& m, long long bw, long long bh) {
    std::vector<PlainRect> out;
    if (bw < 1 || bh < 1) return out;
    for (long long y = 0; y < m.h; y += bh) {
        long long x = 0;
        while (x < m.w) {
            if (!BlockNonEmpty(m, x, y, bw, bh)) {
                x += bw;
                continue;
            }
            long long end = x + bw;
            while (end < m.w && BlockNonEmpty(m, end, y, bw, bh)) end += bw;
            out.push_back({x, y, std::min<long long>(end, m.w), std::min<long long>(y + bh, m.h)});
            x = std::min<long long>(end, m.w);
        }
    }
    return out;
}

// A weight survives only when above the threshold, so threshold -5 keeps everything. The box is
// tracked over the survivors, and a mask with none is cropped to 0 x 0 at the origin.
std::vector<PlainMask> PlainMasks(const Grid& map, int masks, double criterion, int threshold,
                                  int region_width, int region_height) {
    std::vector<PlainMask> out(masks);
    for (int k = 0; k < masks; ++k) {
        Grid full(map.w, map.h);
        int minx = map.w, miny = map.h, maxx = -1, maxy = -1;
        for (int y = 0; y < map.h; ++y) {
            for (int x = 0; x < map.w; ++x) {
                const int value = KnownRatio(k, map.at(x, y), criterion);
                full.at(x, y) = value > threshold ? value : 0;
                if (full.at(x, y) != 0) {
                    minx = std::min(minx, x);
                    maxx = std::max(maxx, x);
                    miny = std::min(miny, y);
                    maxy = std::max(maxy, y);
                }
            }
        }
        int x0 = 0, y0 = 0, w = 0, h = 0;
        if (maxx >= 0) {
            x0 = minx;
            y0 = miny;
            w = maxx - minx + 1;
            h = maxy - miny + 1;
        }
        Grid cropped(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) cropped.at(x, y) = full.at(x0 + x, y0 + y);
        }
        out[k].mask = cropped;
        // E.g. a 9-wide map cropped from column 3 gives cx = 4 - 3 = 1; with an empty crop it is
        // the map's centre itself.
        out[k].cx = map.w / 2 - x0;
        out[k].cy = map.h / 2 - y0;
        // Block sizes double for each coarser mask, so region width 3 gives blocks 12 wide for
        // mask 2; a size of 0 or -1 gives none.
        const long long bw = region_width <= 0 ? 0 : static_cast<long long>(region_width) << k;
        const long long bh = region_height <= 0 ? 0 : static_cast<long long>(region_height) << k;
        out[k].regions = PlainRegions(cropped, bw, bh);
    }
    return out;
}

// ---- pyramid filters ---------------------------------------------------------------------------

Grid PlainReduce(const Grid& s) {
    // Each side is halved and rounded down. Each coarse sample weighs the 3 x 3 fine samples from
    // (2X, 2Y) with 1-2-1 weights, 16 in all, and adds 8 to round, so a flat field of 10 stays 10.
    Grid d(s.w >> 1, s.h >> 1);
    for (int Y = 0; Y < d.h; ++Y) {
        for (int X = 0; X < d.w; ++X) {
            // Only the third tap can pass the edge, on an even side: with 4 columns and X = 1 it
            // would read column 4, so it is clamped to 3.
            const int r[3] = {2 * Y, std::min(2 * Y + 1, s.h - 1), std::min(2 * Y + 2, s.h - 1)};
            const int c[3] = {2 * X, std::min(2 * X + 1, s.w - 1), std::min(2 * X + 2, s.w - 1)};
            const int wt[3] = {1, 2, 1};
            int sum = 0;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) sum += wt[i] * wt[j] * s.at(c[j], r[i]);
            }
            d.at(X, Y) = (sum + 8) >> 4;
        }
    }
    return d;
}

// Fills fine level F from coarse level C. When C is narrower or shorter than 2, F is left as it
// was, which keeps the previous frame's values there. The edges get the nearest coarse sample, the
// inside is filled in 2 x 2 steps of rounded four-sample averages, and then the outer rows and
// columns are overwritten from their inner neighbours.
void PlainExpand(const Grid& C, Grid& F) {
    const int W = F.w, H = F.h, cW = W >> 1, cH = H >> 1;
    if (cW < 2 || cH < 2) return;
    // Clamps coarse reads, since (W - 1) / 2 reaches cW on odd widths.
    auto Cc = [&](int x, int y) { return C.at(std::min(x, cW - 1), std::min(y, cH - 1)); };
    for (int y = 0; y < H; ++y) {
        F.at(0, y) = Cc(0, y >> 1);
        F.at(W - 1, y) = Cc((W - 1) / 2, y >> 1);
    }
    for (int x = 0; x < W; ++x) {
        F.at(x, 0) = Cc(x >> 1, 0);
        F.at(x, H - 1) = Cc(x >> 1, (H - 1) / 2);
    }
    // Row pairs (i, i + 1) for odd i. The loop runs ((W - 4) >> 1) + 1 times, so for W = 6 it
    // takes e = 2 and 4. The four writes must stay in this order, as each later one reads the one
    // before, row i - 1 and column e - 2.
    for (int i = 1; i < H - 2; i += 2) {
        const int m = i / 2;
        for (int t = 0, e = 2; t < ((W - 4) >> 1) + 1; ++t, e += 2) {
            const int k = e / 2;
            F.at(e, i + 1) = (C.at(k, m) + C.at(k, m + 1) + C.at(k - 1, m) + C.at(k - 1, m + 1) + 2) / 4;
            F.at(e, i) = (F.at(e, i - 1) + C.at(k, m) + F.at(e, i + 1) + C.at(k - 1, m) + 2) / 4;
            F.at(e - 1, i + 1) =
                (C.at(k - 1, m) + C.at(k - 1, m + 1) + F.at(e, i + 1) + F.at(e - 2, i + 1) + 2) / 4;
            F.at(e - 1, i) = (F.at(e, i) + F.at(e - 2, i) + F.at(e, i + 1) + F.at(e - 1, i - 1) + 2) / 4;
        }
    }
    // This pass overwrites the first pass's edges, which exist only so that the interior can read
    // column 0 and row 0. Odd sides also copy the second-to-last row or column.
    for (int y = 0; y < H; ++y) {
        F.at(0, y) = F.at(1, y);
        if (W % 2) F.at(W - 2, y) = F.at(W - 3, y);
        F.at(W - 1, y) = F.at(W - 2, y);
    }
    for (int x = 0; x < W; ++x) {
        F.at(x, 0) = F.at(x, 1);
        if (H % 2) F.at(x, H - 2) = F.at(x, H - 3);
        F.at(x, H - 1) = F.at(x, H - 2);
    }
}

// Rounds toward minus infinity: FloorShift(-3, 1) is -2, where -3 >> 1 is implementation-defined
// before C++20.
long long FloorShift(long long v, int s) { return v >= 0 ? v >> s : -((-v + (1LL << s) - 1) >> s); }

// Point-sampled blend of one placed rectangle. x and y walk full-resolution coordinates in steps
// of 2^s, so each step is one level sample. The mask is read at the full-resolution offset from
// its origin (ox, oy). The weight u mixes the source into the output with truncation, so 255 gives
// the source and 0 keeps the output.
void PlainBlend(const Grid& src, Grid& dst, const Grid& mask, const PlainRect& r, int s, long long ox,
                long long oy) {
    const long long step = 1LL << s;
    for (long long y = r.y1; y < r.y2; y += step) {
        // x and y only grow, so passing the level or the mask ends the loop, while positions
        // before the mask are skipped.
        if (FloorShift(y, s) >= dst.h) break;
        const long long my = y - oy;
        if (my < 0) continue;
        if (my >= mask.h) break;
        for (long long x = r.x1; x < r.x2; x += step) {
            if (FloorShift(x, s) >= dst.w) break;
            const long long mx = x - ox;
            if (mx < 0) continue;
            if (mx >= mask.w) break;
            const int u = mask.at(static_cast<int>(mx), static_cast<int>(my));
            const int px = static_cast<int>(x >> s), py = static_cast<int>(y >> s);
            dst.at(px, py) = (src.at(px, py) * u + dst.at(px, py) * (255 - u)) / 255;
        }
    }
}

// ---- the engine's records around plain data ----------------------------------------------------

struct EnginePyramid {
    // The engine's pyramid over a plain buffer. The + 1 keeps the buffer non-empty, so base.data()
    // points at storage even when a side shifts to 0.
    std::vector<std::uint8_t> base;
    Pyramid p{};
    EnginePyramid(int width, int height, int scale, int levels)
        : base(static_cast<std::size_t>(std::max(width >> scale, 0)) * std::max(height >> scale, 0) + 1) {
        // The stride is given at full resolution, as the width; the base's real row length is
        // width >> scale.
        Image image{width, height, width, scale, base.data()};
        EXPECT_EQ(CreatePyramid(&p, &image, levels), 1);
    }
    ~EnginePyramid() { DestroyPyramid(&p); }
    // Copies level k out with its sizes and stride shifted down by that level's scale.
    Grid Level(int k) const {
        const Image& l = p.level[k];
        Grid g(l.width >> l.scale, l.height >> l.scale);
        for (int y = 0; y < g.h; ++y) {
            for (int x = 0; x < g.w; ++x) g.at(x, y) = l.pixels[y * (l.stride >> l.scale) + x];
        }
        return g;
    }
};

struct Case {
    int width, height, scale, levels;
    double criterion;
    int threshold, region_width, region_height;
    Grid map;
    Grid frame;  // level 0 samples
};

// Kind 0 is a cone from a random centre falling 1 to 12 per sample, kind 1 is noise, kind 2 is the
// cone with zeroed patches, and kind 3 is a checker of noise and zeros. Each sample is then
// snapped to the nearest map sample, and a tie goes to the earlier one, so 130 becomes 100.
Grid RandomMap(std::mt19937& rng, int w, int h) {
    Grid map(w, h);
    // The centre may sit one past the last row or column.
    const int cx = static_cast<int>(rng() % (w + 1)), cy = static_cast<int>(rng() % (h + 1));
    const double fall = 1.0 + rng() % 12;
    const int kind = static_cast<int>(rng() % 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            int v = static_cast<int>(255 - d * fall);
            if (kind == 1) v = static_cast<int>(rng() % 256);
            if (kind == 2 && (x / 7 + y / 5) % 3 == 0) v = 0;
            if (kind == 3) v = (x / 9 + y / 6) % 2 ? static_cast<int>(rng() % 256) : 0;
            v = std::clamp(v, 0, 255);
            map.at(x, y) = *std::min_element(std::begin(kMapSamples), std::end(kMapSamples),
                                             [&](int a, int b) { return std::abs(a - v) < std::abs(b - v); });
        }
    }
    return map;
}

TEST(PipelineReference, EngineMatchesThePlainRulesOnRandomInputs) {
    // A fixed seed makes every one of the 200 rounds reproducible.
    std::mt19937 rng(4242);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int scale = static_cast<int>(rng() % 2);
        const int width = 1 + static_cast<int>(rng() % 90), height = 1 + static_cast<int>(rng() % 90);
        const int levels = 2 + static_cast<int>(rng() % 6);
        const double criteria[] = {0.5, 0.3, 0.8, 1.0, 0.05};
        const double criterion = criteria[rng() % 5];
        const int thresholds[] = {0, 50, 200, -5, 254};
        const int threshold = thresholds[rng() % 5];
        // Region sides fall in -1..10, so empty and negative block sizes come up too.
        const int region_width = static_cast<int>(rng() % 12) - 1;
        const int region_height = static_cast<int>(rng() % 12) - 1;
        const Grid map = RandomMap(rng, 1 + static_cast<int>(rng() % 120), 1 + static_cast<int>(rng() % 120));

        // Engine masks.
        const int map_stride = (map.w + 3) & ~3;
        std::vector<std::uint8_t> map_bytes(static_cast<std::size_t>(map_stride) * map.h, 0);
        for (int y = 0; y < map.h; ++y) {
            for (int x = 0; x < map.w; ++x) map_bytes[y * map_stride + x] = static_cast<std::uint8_t>(map.at(x, y));
        }
        Image map_image{map.w, map.h, map_stride, 0, map_bytes.data()};
        MaskSet set{};
        // levels - 1 masks, one for every level but the coarsest.
        ASSERT_EQ(CreateMaskSet(&set, &map_image, levels - 1, criterion, region_width, region_height, threshold), 1)
            << GetFoveateError();
        const std::vector<PlainMask> plain =
            PlainMasks(map, levels - 1, criterion, threshold, region_width, region_height);
        for (int n = 0; n < levels - 1; ++n) {
            const Image& m = set.masks[n];
            ASSERT_EQ(m.width, plain[n].mask.w) << "mask " << n;
            ASSERT_EQ(m.height, plain[n].mask.h) << "mask " << n;
            for (int y = 0; y < m.height; ++y) {
                for (int x = 0; x < m.width; ++x) {
                    ASSERT_EQ(m.pixels[y * m.stride + x], plain[n].mask.at(x, y)) << "mask " << n << " at " << x << ", " << y;
                }
            }
            EXPECT_EQ(set.centre_x[n], plain[n].cx);
            EXPECT_EQ(set.centre_y[n], plain[n].cy);
            ASSERT_EQ(set.region_counts[n], static_cast<int>(plain[n].regions.size())) << "mask " << n;
            for (std::size_t j = 0; j < plain[n].regions.size(); ++j) {
                const Rect& r = set.regions[n][j];
                const PlainRect& q = plain[n].regions[j];
                EXPECT_EQ((std::vector<long long>{r.x1, r.y1, r.x2, r.y2}),
                          (std::vector<long long>{q.x1, q.y1, q.x2, q.y2}));
            }
        }

        // A source and an output pyramid, several frames at random fixations; the output keeps its
        // levels from one frame to the next, on both sides.
        EnginePyramid source(width, height, scale, levels);
        EnginePyramid output(width, height, scale, levels);
        std::vector<Grid> plain_out(levels);
        // plain_out lives across frames, like the engine's output, so levels left alone by an
        // early expand must match on both sides.
        for (int k = 0; k < levels; ++k) plain_out[k] = Grid((width >> (scale + k)), (height >> (scale + k)));
        for (int frame = 0; frame < 3; ++frame) {
            Grid base(width >> scale, height >> scale);
            for (int& v : base.v) v = static_cast<int>(rng() % 256);
            for (int y = 0; y < base.h; ++y) {
                for (int x = 0; x < base.w; ++x) source.base[y * base.w + x] = static_cast<std::uint8_t>(base.at(x, y));
            }
            // ReducePyramid builds levels 1 and up from the base, which must equal PlainReduce
            // step by step.
            ASSERT_EQ(ReducePyramid(&source.p), 1);
            std::vector<Grid> src(levels);
            src[0] = base;
            for (int k = 1; k < levels; ++k) src[k] = PlainReduce(src[k - 1]);
            for (int k = 1; k < levels; ++k) ASSERT_EQ(source.Level(k).v, src[k].v) << "reduce level " << k;

            // The fixation can lie up to 30 samples outside the frame on each side.
            const int fx = static_cast<int>(rng() % (width + 60)) - 30;
            const int fy = static_cast<int>(rng() % (height + 60)) - 30;
            ASSERT_EQ(PlaceMasks(&source.p, &set, fx, fy), 1);
            long long bits = 0;
            std::vector<std::vector<PlainRect>> placed(levels - 1);
            for (int n = 0; n < levels - 1; ++n) {
                const int s = scale + n;
                // Full-resolution position of the mask's crop corner, since the map's centre goes
                // to the fixation.
                const long long ox = static_cast<long long>(fx) - plain[n].cx;
                const long long oy = static_cast<long long>(fy) - plain[n].cy;
                for (std::size_t j = 0; j < plain[n].regions.size(); ++j) {
                    const PlainRect& q = plain[n].regions[j];
                    // Each corner is shifted, rounded down to a multiple of 2^s and clamped to the
                    // frame. With s = 1, -3 becomes -4 and then 0, and 7 becomes 6.
                    auto align = [&](long long v, long long limit) {
                        return std::clamp<long long>(FloorShift(v, s) * (1LL << s), 0, limit);
                    };
                    PlainRect r{align(q.x1 + ox, width), align(q.y1 + oy, height), align(q.x2 + ox, width),
                                align(q.y2 + oy, height)};
                    placed[n].push_back(r);
                    const Rect& e = source.p.regions[n][j];
                    EXPECT_EQ((std::vector<long long>{e.x1, e.y1, e.x2, e.y2}),
                              (std::vector<long long>{r.x1, r.y1, r.x2, r.y2}))
                        << "level " << n << " region " << j;
                    // 8 bits per level sample covered; the corners are aligned, so the shifted
                    // differences are exact.
                    bits += 8 * ((r.y2 >> s) - (r.y1 >> s)) * ((r.x2 >> s) - (r.x1 >> s));
                }
            }
            const int sl = scale + levels - 1;
            // The coarsest level is always counted in full.
            bits += 8LL * (height >> sl) * (width >> sl);
            std::int64_t engine_bits = -1;
            ASSERT_EQ(CountBits(&source.p, &engine_bits), 1);
            EXPECT_EQ(engine_bits, bits);

            ASSERT_EQ(Reconstruct(&source.p, &set, &output.p), 1) << GetFoveateError();
            // The coarsest output level is the source's coarsest level; each finer level is
            // expanded from the one above and then blended with its mask.
            plain_out[levels - 1] = src[levels - 1];
            for (int i = levels - 1; i >= 1; --i) {
                const int n = i - 1;
                const long long ox = static_cast<long long>(fx) - plain[n].cx;
                const long long oy = static_cast<long long>(fy) - plain[n].cy;
                PlainExpand(plain_out[i], plain_out[n]);
                for (const PlainRect& r : placed[n]) {
                    // A rectangle clamped to zero area is skipped.
                    if ((r.x2 - r.x1) * (r.y2 - r.y1) == 0) continue;
                    PlainBlend(src[n], plain_out[n], plain[n].mask, r, scale + n, ox, oy);
                }
            }
            for (int k = 0; k < levels; ++k) {
                // Every output level must match the plain rendering, not only level 0.
                ASSERT_EQ(output.Level(k).v, plain_out[k].v)
                    << "output level " << k << " frame " << width << " x " << height << " scale " << scale
                    << " levels " << levels << " fixation " << fx << ", " << fy;
            }
        }
        ASSERT_EQ(DestroyMaskSet(&set), 1);
    }
}

}  // namespace
}  // namespace lumora
