// BC7 encoder for modes 6 (one subset, RGBA) and 1 (two subsets, RGB). It serves the block flip,
// which replaces a block with its output, so it runs one fixed, quality-first setting.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/2d/BC7.h"
#include "base/2d/BC7Tables.h"

using namespace bc7tables;

namespace {

// One search result: the squared distance to the wanted value and the two 6-bit endpoint fields
// without their p-bit. The largest possible error, 255 squared or 65025, fits in 16 bits and stays
// below the 0xFFFF that the search starts from, so the first pair tried always replaces the start
// value.
struct SingleColorEntry {
    uint16_t error;
    uint8_t low;
    uint8_t high;
};

// Entry (c, p): the 6-bit pair whose mode 1 colour at weight 18 comes closest to c.
struct Mode1SingleColorTable {
    SingleColorEntry entries[256][2];
    // Tries all 4096 pairs for each of the 512 value and p-bit combinations, about two million
    // steps, which is why the result is built once and shared. The p-bit matters: value 0 is exact
    // with p = 0, but with p = 1 the darkest colour is 2, so entry (0, 1) holds error 4.
    Mode1SingleColorTable() {
        // Widens 7 bits to 8 by repeating the top bit at the bottom, so 127 becomes 255 and 64
        // becomes 129. It must agree with widenTo8 at 7 bits, or singleColorEncode would rebuild
        // other colours than the ones searched here.
        auto widen7 = [](unsigned v) { return (v << 1) | (v >> 6); };
        for (unsigned c = 0; c < 256; ++c) {
            for (unsigned p = 0; p < 2; ++p) {
                SingleColorEntry best{0xFFFF, 0, 0};
                for (unsigned low = 0; low < 64; ++low) {
                    const unsigned l = widen7((low << 1) | p);
                    for (unsigned high = 0; high < 64; ++high) {
                        const unsigned h = widen7((high << 1) | p);
                        // 18 is the mode 1 weight at selector 2 and 46 is 64 - 18. The rounding is
                        // the same as in the palette of evaluateEndpoints.
                        const int colour = static_cast<int>((46 * l + 18 * h + 32) >> 6);
                        const unsigned error = static_cast<unsigned>((colour - int(c)) * (colour - int(c)));
                        // The strict test keeps the first of equal pairs, the one with the
                        // smallest low and then the smallest high, so the table is deterministic.
                        if (error < best.error) {
                            best = {static_cast<uint16_t>(error), static_cast<uint8_t>(low),
                                    static_cast<uint8_t>(high)};
                        }
                    }
                }
                entries[c][p] = best;
            }
        }
    }
};

const Mode1SingleColorTable& singleColorTable() {
    static const Mode1SingleColorTable table;  // one-time, thread-safe initialisation
    return table;
}

// Weights are in 64ths of the high endpoint. Both tables are symmetric, so entry i and its mirror
// add up to 64; writeEncodedBlock relies on that when it reverses indices.
const uint8_t mode6Weights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
const uint8_t mode1Weights[8] = {0, 9, 18, 27, 37, 46, 55, 64};

// Per-selector products for the normal equations in leastSquaresEndpoints. A row holds w², w(1 -
// w), (1 - w)² and w, where w is the share of the high endpoint. Weight 18 gives w = 0.28125 and
// the row 0.079102, 0.202148, 0.516602, 0.28125.
struct LeastSquaresTable {
    float mode6[16][4];
    float mode1[8][4];
    static void fill(const uint8_t* weights, unsigned count, float (*out)[4]) {
        for (unsigned i = 0; i < count; ++i) {
            const double w = weights[i] / 64.0;
            // The three products are rounded to six decimals while w itself is not. Changing the
            // rounding can shift fitted endpoints slightly and so change which encoding wins.
            out[i][0] = static_cast<float>(std::round(w * w * 1e6) / 1e6);
            out[i][1] = static_cast<float>(std::round(w * (1 - w) * 1e6) / 1e6);
            out[i][2] = static_cast<float>(std::round((1 - w) * (1 - w) * 1e6) / 1e6);
            out[i][3] = static_cast<float>(w);
        }
    }
    LeastSquaresTable() {
        fill(mode6Weights, 16, mode6);
        fill(mode1Weights, 8, mode1);
    }
};

const LeastSquaresTable& leastSquaresTable() {
    static const LeastSquaresTable table;
    return table;
}

// Describes one fitting job: a set of pixels that share an endpoint pair, plus the rules of the
// mode. The pointers are borrowed, so the pixels must outlive the call that uses them. At most 16
// pixels and 16 weights are allowed, because the working arrays have that size.
struct ColorCellParams {
    unsigned pixelCount = 0;
    const uint8_t (*pixels)[4] = nullptr;
    unsigned weightCount = 0;
    const uint8_t* weights = nullptr;
    const float (*leastSquaresTable)[4] = nullptr;
    // Stored bits per channel without the p-bit. The p-bit is appended below them, so the
    // quantised precision is one bit more.
    unsigned componentBits = 0;
    unsigned channelWeights[4] = {1, 1, 1, 1};
    bool hasAlpha = false;
    bool hasPBits = true;
    bool sharedPBit = false;
    // Opaque mode 6 cells keep both p-bits set so the endpoint alpha widens to 255, not 254.
    bool opaquePBits = false;
};

// Best encoding found so far for one job. Each trial competes against bestError and replaces the
// endpoints, p-bits and selectors together, so these fields always describe the same candidate.
struct ColorCellResults {
    // All ones means that nothing has been stored yet; any real error is smaller.
    uint64_t bestError = ~uint64_t(0);
    uint8_t low[4] = {};
    uint8_t high[4] = {};
    uint8_t pBits[2] = {};
    uint8_t selectors[16] = {};
    // Selectors of the trial being measured. They are kept apart so that a trial abandoned halfway
    // leaves the best selectors untouched.
    uint8_t scratch[16] = {};
};

struct Vec4 {
    float v[4] = {0, 0, 0, 0};
};

inline float clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Repeats the top bits in the freed low bits so that the full range reaches 255. With 8 bits the
// value passes through unchanged; with 7 bits 64 becomes 129. The second shift needs bits to be at
// least 4.
inline unsigned widenTo8(unsigned v, unsigned bits) { return ((v << (8 - bits)) | (v >> (2 * bits - 8))) & 0xFF; }

// Alpha takes part in errors and projections only when the job has alpha; otherwise it is carried
// along but not measured.
inline unsigned channelsInUse(const ColorCellParams& p) { return p.hasAlpha ? 4 : 3; }

// Error of every pixel against the palette of the quantised pair; keeps it when strictly better.
uint64_t evaluateEndpoints(const ColorCellParams& p, ColorCellResults& r, const uint8_t low[4], const uint8_t high[4],
                           const uint8_t pBits[2]) {
    const unsigned channels = channelsInUse(p);
    const unsigned bits = p.componentBits + 1;
    int lo[4], hi[4];
    for (unsigned c = 0; c < 4; ++c) {
        lo[c] = static_cast<int>(widenTo8((low[c] << 1) | pBits[0], bits));
        // With a shared p-bit both ends read entry 0, so the two ends cannot end up with different
        // low bits.
        hi[c] = static_cast<int>(widenTo8((high[c] << 1) | pBits[p.sharedPBit ? 0 : 1], bits));
    }
    const unsigned n = p.weightCount;
    int palette[16][4];
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned c = 0; c < 4; ++c) {
            if (i == 0) {
                palette[i][c] = lo[c];
            } else if (i == n - 1) {
                palette[i][c] = hi[c];
            } else {
                palette[i][c] = (lo[c] * (64 - p.weights[i]) + hi[c] * p.weights[i] + 32) >> 6;
            }
        }
    }
    float d[4] = {0, 0, 0, 0};
    float lengthSquared = 0;
    for (unsigned c = 0; c < channels; ++c) {
        d[c] = static_cast<float>(hi[c] - lo[c]);
        lengthSquared += d[c] * d[c];
    }
    // Scales a projection so that the low end maps to 0 and the high end to n. The small constant
    // keeps the division finite when both ends are equal; the dot products are then 0 and every
    // pixel starts from selector 1.
    const float f = static_cast<float>(n) / (lengthSquared + 0.00000125f);
    auto distance = [&](const uint8_t* px, const int* e) {
        uint64_t sum = 0;
        for (unsigned c = 0; c < channels; ++c) {
            const int diff = int(px[c]) - e[c];
            sum += uint64_t(p.channelWeights[c]) * uint64_t(diff * diff);
        }
        return sum;
    };
    uint64_t total = 0;
    for (unsigned i = 0; i < p.pixelCount; ++i) {
        const uint8_t* px = p.pixels[i];
        float dot = 0;
        for (unsigned c = 0; c < channels; ++c) {
            dot += (float(px[c]) - float(lo[c])) * d[c];
        }
        int s = static_cast<int>(dot * f + 0.5f);
        // The projection only proposes a selector; the true error decides between it and the one
        // below. Scaling by n makes the two bracket the pixel: with 8 weights, a pixel halfway
        // along gives 4.5, so selectors 4 and 3 with weights 37 and 27 are compared. The lower
        // limit of 1 keeps s - 1 inside the palette.
        s = s < 1 ? 1 : (s > int(n) - 1 ? int(n) - 1 : s);
        uint64_t e = distance(px, palette[s]);
        const uint64_t e1 = distance(px, palette[s - 1]);
        if (e1 < e) {
            e = e1;
            --s;
        }
        r.scratch[i] = static_cast<uint8_t>(s);
        total += e;
        // The error can only grow, so the trial is dropped once it ties with the best. The value
        // returned here is a partial sum, good only for knowing that the trial lost.
        if (total >= r.bestError) {
            return total;
        }
    }
    r.bestError = total;
    std::memcpy(r.low, low, 4);
    std::memcpy(r.high, high, 4);
    r.pBits[0] = pBits[0];
    r.pBits[1] = pBits[1];
    std::memcpy(r.selectors, r.scratch, p.pixelCount);
    return total;
}

// Quantises the pair (0..1 per channel) and evaluates it; returns the best error afterwards.
uint64_t findOptimalEndpoints(const ColorCellParams& p, ColorCellResults& r, const Vec4& lowIn, const Vec4& highIn) {
    Vec4 xl = lowIn, xh = highIn;
    for (unsigned c = 0; c < 4; ++c) {
        xl.v[c] = clamp01(xl.v[c]);
        xh.v[c] = clamp01(xh.v[c]);
    }
    // Largest value with the p-bit included: 255 for 7 stored bits and 127 for 6.
    const int s = (1 << (p.componentBits + 1)) - 1;
    const unsigned channels = channelsInUse(p);
    // Rounds to the nearest level whose lowest bit is pb. With s = 127, x = 0.5 gives 64 for pb =
    // 0 and 63 for pb = 1. The upper limit is needed at the edge: x = 1 with pb = 0 rounds to 128
    // and is pulled back to 126.
    auto quantise = [&](float x, int pb) {
        int q = 2 * static_cast<int>((x * float(s) - float(pb)) / 2.0f + 0.5f) + pb;
        if (q < pb) {
            q = pb;
        }
        if (q > s - 1 + pb) {
            q = s - 1 + pb;
        }
        return q;
    };
    uint8_t low[4], high[4], pBits[2];
    // With separate p-bits the two ends do not affect each other, so each keeps its own better
    // choice. Ties keep the lower p-bit.
    if (!p.sharedPBit) {
        uint8_t bestLow[4] = {}, bestHigh[4] = {};
        float errLow = 0, errHigh = 0;
        const int firstP = p.opaquePBits ? 1 : 0;
        for (int pb = firstP; pb < 2; ++pb) {
            uint8_t ql[4], qh[4];
            float el = 0, eh = 0;
            for (unsigned c = 0; c < 4; ++c) {
                const int a = quantise(xl.v[c], pb), b = quantise(xh.v[c], pb);
                ql[c] = static_cast<uint8_t>(a >> 1);
                qh[c] = static_cast<uint8_t>(b >> 1);
                if (c < channels) {
                    const float da = float(widenTo8(unsigned(a), p.componentBits + 1)) - xl.v[c] * 255.0f;
                    const float db = float(widenTo8(unsigned(b), p.componentBits + 1)) - xh.v[c] * 255.0f;
                    el += da * da;
                    eh += db * db;
                }
            }
            // The first p-bit tried is always accepted, which fills the output even when
            // opaquePBits leaves only one candidate.
            if (pb == firstP || el < errLow) {
                errLow = el;
                std::memcpy(bestLow, ql, 4);
                pBits[0] = static_cast<uint8_t>(pb);
            }
            if (pb == firstP || eh < errHigh) {
                errHigh = eh;
                std::memcpy(bestHigh, qh, 4);
                pBits[1] = static_cast<uint8_t>(pb);
            }
        }
        std::memcpy(low, bestLow, 4);
        std::memcpy(high, bestHigh, 4);
    } else {
        float bestErr = 0;
        // A shared p-bit has to suit both ends, so their rounding errors are added before the two
        // choices are compared.
        for (int pb = 0; pb < 2; ++pb) {
            uint8_t ql[4], qh[4];
            float err = 0;
            for (unsigned c = 0; c < 4; ++c) {
                const int a = quantise(xl.v[c], pb), b = quantise(xh.v[c], pb);
                ql[c] = static_cast<uint8_t>(a >> 1);
                qh[c] = static_cast<uint8_t>(b >> 1);
                if (c < channels) {
                    const float da = float(widenTo8(unsigned(a), p.componentBits + 1)) / 255.0f - xl.v[c];
                    const float db = float(widenTo8(unsigned(b), p.componentBits + 1)) / 255.0f - xh.v[c];
                    err += da * da + db * db;
                }
            }
            if (pb == 0 || err < bestErr) {
                bestErr = err;
                std::memcpy(low, ql, 4);
                std::memcpy(high, qh, 4);
                pBits[0] = pBits[1] = static_cast<uint8_t>(pb);
            }
        }
        const int m = (1 << p.componentBits) - 1;
        for (unsigned c = 0; c < 3; ++c) {
            // Two different inputs that round to one level would flatten this channel across the
            // palette. One end is moved by a step to keep a ramp, in the direction that has room:
            // with 6 bits, level 40 becomes 39 and 40, while level 10 becomes 10 and 11.
            if (low[c] == high[c] && xl.v[c] != xh.v[c]) {
                const int q = low[c];
                if (q > m / 2) {
                    --low[c];
                } else if (high[c] < m) {
                    ++high[c];
                } else if (q > 0) {
                    --low[c];
                }
            }
        }
    }
    if (!p.hasAlpha) {
        // Alpha is not measured; keep whatever the quantiser made of it (1.0).
    }
    // Measuring the stored pair again cannot give a strictly better error, so it is skipped. The
    // first trial of a job has nothing to compare with and is always measured.
    const bool differs = r.bestError == ~uint64_t(0) || std::memcmp(low, r.low, 4) != 0 ||
                         std::memcmp(high, r.high, 4) != 0 || pBits[0] != r.pBits[0] || pBits[1] != r.pBits[1];
    if (differs) {
        evaluateEndpoints(p, r, low, high, pBits);
    }
    return r.bestError;
}

// Endpoint pair that fits the pixels best in the least-squares sense for the given selectors.
void leastSquaresEndpoints(const ColorCellParams& p, const uint8_t* selectors, Vec4& low, Vec4& high) {
    double z00 = 0, z01 = 0, z11 = 0;
    double wx[4] = {}, x[4] = {};
    for (unsigned i = 0; i < p.pixelCount; ++i) {
        const float* e = p.leastSquaresTable[selectors[i]];
        z11 += e[0];
        z01 += e[1];
        z00 += e[2];
        for (unsigned c = 0; c < 4; ++c) {
            wx[c] += double(e[3]) * p.pixels[i][c];
            x[c] += p.pixels[i][c];
        }
    }
    const double det = z00 * z11 - z01 * z01;
    const unsigned channels = channelsInUse(p);
    for (unsigned c = 0; c < 4; ++c) {
        // Gives an unmeasured alpha the value 1.0 after scaling. Together with opaquePBits this
        // makes opaque mode 6 endpoints decode to alpha 255.
        if (c >= channels) {
            low.v[c] = high.v[c] = 255.0f;
            continue;
        }
        // The selectors do not determine two endpoints, for example when all are 0 and z11 and z01
        // vanish. The black pair is only another trial and is kept only if it beats the stored
        // result.
        if (det == 0) {
            low.v[c] = high.v[c] = 0.0f;
            continue;
        }
        const double a = x[c] - wx[c];  // Σ(1 − w)·x
        const double b = wx[c];         // Σw·x
        low.v[c] = static_cast<float>((z11 * a - z01 * b) / det);
        high.v[c] = static_cast<float>((z00 * b - z01 * a) / det);
    }
}

// Refits endpoints to a selector guess, then lets the evaluation choose new selectors for them.
// The guess may be r.selectors itself, because the fit has finished reading it before the
// evaluation can overwrite it.
uint64_t fitQuantiseEvaluate(const ColorCellParams& p, ColorCellResults& r, const uint8_t* selectors) {
    Vec4 low, high;
    leastSquaresEndpoints(p, selectors, low, high);
    for (unsigned c = 0; c < 4; ++c) {
        low.v[c] /= 255.0f;
        high.v[c] /= 255.0f;
    }
    return findOptimalEndpoints(p, r, low, high);
}

// Mode 1: every pixel at selector 2 of a pair chosen per channel from the single-colour table.
void singleColorEncode(const ColorCellParams& p, ColorCellResults& r, const uint8_t colour[3]) {
    const Mode1SingleColorTable& table = singleColorTable();
    unsigned err0 = 0, err1 = 0;
    for (unsigned c = 0; c < 3; ++c) {
        err0 += table.entries[colour[c]][0].error;
        err1 += table.entries[colour[c]][1].error;
    }
    const unsigned pb = err1 < err0 ? 1 : 0;
    uint8_t low[4] = {0, 0, 0, 0}, high[4] = {0, 0, 0, 0};
    int palette[4] = {0, 0, 0, 255};
    for (unsigned c = 0; c < 3; ++c) {
        const SingleColorEntry& e = table.entries[colour[c]][pb];
        low[c] = e.low;
        high[c] = e.high;
        // Rebuilds the colour that the table entry stands for, since the table keeps only its
        // error and endpoints.
        const unsigned l = widenTo8((e.low << 1) | pb, 7), h = widenTo8((e.high << 1) | pb, 7);
        palette[c] = static_cast<int>((46 * l + 18 * h + 32) >> 6);
    }
    uint64_t total = 0;
    for (unsigned i = 0; i < p.pixelCount; ++i) {
        for (unsigned c = 0; c < 3; ++c) {
            const int diff = int(p.pixels[i][c]) - palette[c];
            total += uint64_t(p.channelWeights[c]) * uint64_t(diff * diff);
        }
    }
    if (total < r.bestError) {
        r.bestError = total;
        std::memcpy(r.low, low, 4);
        std::memcpy(r.high, high, 4);
        r.pBits[0] = r.pBits[1] = static_cast<uint8_t>(pb);
        std::memset(r.selectors, 2, p.pixelCount);
    }
}

// Runs one job from scratch: principal axis, first endpoints, least-squares refit, then trials
// with altered selectors. Every trial competes through r.bestError, so the order affects ties and
// speed but never makes the result worse. Any step that reaches error 0 ends the search.
uint64_t compressColorCell(const ColorCellParams& p, ColorCellResults& r) {
    r.bestError = ~uint64_t(0);
    const bool mode1 = p.sharedPBit;
    // An empty subset costs nothing. Returning here also avoids the division by the pixel count
    // and the read of pixel 0 below.
    if (p.pixelCount == 0) {
        r.bestError = 0;
        return 0;
    }
    if (mode1) {
        bool same = true;
        for (unsigned i = 1; i < p.pixelCount && same; ++i) {
            same = std::memcmp(p.pixels[i], p.pixels[0], 3) == 0;
        }
        // The table search is exhaustive for selector 2, so a uniform mode 1 subset skips the axis
        // fit. Alpha is left out of the comparison because mode 1 does not store it.
        if (same) {
            singleColorEncode(p, r, p.pixels[0]);
            return r.bestError;
        }
    }
    // Mean.
    float mean[4] = {0, 0, 0, 0};
    for (unsigned i = 0; i < p.pixelCount; ++i) {
        for (unsigned c = 0; c < 4; ++c) {
            mean[c] += p.pixels[i][c];
        }
    }
    Vec4 meanNorm;
    for (unsigned c = 0; c < 4; ++c) {
        mean[c] /= float(p.pixelCount);
        meanNorm.v[c] = clamp01(mean[c] / 255.0f);
    }
    // Principal axis.
    float axis[4] = {0, 0, 0, 0};
    // Estimates the direction in a single pass. Each deviation is projected on the normalised
    // running axis and added with that projection as its factor, so deviations pointing opposite
    // ways reinforce the axis instead of cancelling.
    if (p.hasAlpha) {
        for (unsigned i = 0; i < p.pixelCount; ++i) {
            float v[4], n[4];
            for (unsigned c = 0; c < 4; ++c) {
                v[c] = float(p.pixels[i][c]) - mean[c];
                n[c] = i == 0 ? v[c] : axis[c];
            }
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3]);
            if (length != 0.0f) {
                for (float& k : n) {
                    k /= length;
                }
            }
            const float dot = v[0] * n[0] + v[1] * n[1] + v[2] * n[2] + v[3] * n[3];
            for (unsigned c = 0; c < 4; ++c) {
                axis[c] += dot * v[c];
            }
        }
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] + axis[3] * axis[3]);
        // A zero length is left as it is; the fallback below then supplies a direction.
        if (length != 0.0f) {
            for (float& k : axis) {
                k /= length;
            }
        }
    } else {
        float cov[6] = {0, 0, 0, 0, 0, 0};  // rr rg rb gg gb bb
        for (unsigned i = 0; i < p.pixelCount; ++i) {
            const float r0 = float(p.pixels[i][0]) - mean[0];
            const float g0 = float(p.pixels[i][1]) - mean[1];
            const float b0 = float(p.pixels[i][2]) - mean[2];
            cov[0] += r0 * r0, cov[1] += r0 * g0, cov[2] += r0 * b0;
            cov[3] += g0 * g0, cov[4] += g0 * b0, cov[5] += b0 * b0;
        }
        // Three rounds of power iteration on the symmetric covariance matrix, from a fixed start
        // vector. Dividing by the largest component each round keeps the values from growing or
        // shrinking out of range without needing a square root.
        float v[3] = {0.9f, 1.0f, 0.7f};
        for (int iteration = 0; iteration < 3; ++iteration) {
            const float x = v[0] * cov[0] + v[1] * cov[1] + v[2] * cov[2];
            const float y = v[0] * cov[1] + v[1] * cov[3] + v[2] * cov[4];
            const float z = v[0] * cov[2] + v[1] * cov[4] + v[2] * cov[5];
            v[0] = x, v[1] = y, v[2] = z;
            float largest = std::fabs(x);
            largest = std::fabs(y) > largest ? std::fabs(y) : largest;
            largest = std::fabs(z) > largest ? std::fabs(z) : largest;
            if (largest > 1e-10f) {
                v[0] /= largest, v[1] /= largest, v[2] /= largest;
            }
        }
        const float lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (lengthSquared >= 1e-10f) {
            const float length = std::sqrt(lengthSquared);
            axis[0] = v[0] / length, axis[1] = v[1] / length, axis[2] = v[2] / length;
        }
    }
    // The axis is either about unit length or still zero, so 0.5 separates the two cases. The
    // fallback is the grey diagonal; without alpha its last component stays 0 so that alpha does
    // not move.
    if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] + axis[3] * axis[3] < 0.5f) {
        if (p.hasAlpha) {
            axis[0] = axis[1] = axis[2] = axis[3] = 0.5f;
        } else {
            axis[0] = axis[1] = axis[2] = 0.57735026f;
            axis[3] = 0;
        }
    }
    // Trial endpoints from the extent of the projections.
    float lowest = 1e9f, highest = -1e9f;
    for (unsigned i = 0; i < p.pixelCount; ++i) {
        float dot = 0;
        for (unsigned c = 0; c < 4; ++c) {
            dot += (float(p.pixels[i][c]) - mean[c]) * axis[c];
        }
        // Projections are relative to the mean and in 0 to 255 units, hence the division by 255
        // when they are added to meanNorm. There is at least one pixel here, so both start values
        // are replaced.
        lowest = dot < lowest ? dot : lowest;
        highest = dot > highest ? dot : highest;
    }
    Vec4 e0, e1;
    float sum0 = 0, sum1 = 0;
    for (unsigned c = 0; c < 4; ++c) {
        e0.v[c] = clamp01(meanNorm.v[c] + axis[c] * lowest / 255.0f);
        e1.v[c] = clamp01(meanNorm.v[c] + axis[c] * highest / 255.0f);
        sum0 += e0.v[c];
        sum1 += e1.v[c];
    }
    // The sign of the axis is arbitrary, so the pair is ordered to put the larger channel sum at
    // the high end.
    if (sum0 > sum1) {
        const Vec4 t = e0;
        e0 = e1;
        e1 = t;
    }
    if (findOptimalEndpoints(p, r, e0, e1) == 0) {
        return 0;
    }
    if (fitQuantiseEvaluate(p, r, r.selectors) == 0) {
        return 0;
    }
    // Refinement.
    const unsigned n = p.weightCount;
    uint8_t base[16];
    // Every later trial starts from this snapshot. r.selectors may change as soon as one of them
    // wins, which would make the following trials depend on it.
    std::memcpy(base, r.selectors, p.pixelCount);
    unsigned sMin = n, sMax = 0;
    for (unsigned i = 0; i < p.pixelCount; ++i) {
        sMin = base[i] < sMin ? base[i] : sMin;
        sMax = base[i] > sMax ? base[i] : sMax;
    }
    uint8_t trial[16];
    for (unsigned i = 0; i < p.pixelCount; ++i) {
        // Moves the lowest pixels one selector inwards, so the refit can place the low endpoint
        // beyond them. The next trial does the same at the top, and the third does both at once.
        trial[i] = static_cast<uint8_t>(base[i] == sMin && base[i] < n - 1 ? base[i] + 1 : base[i]);
    }
    if (fitQuantiseEvaluate(p, r, trial) == 0) {
        return 0;
    }
    for (unsigned i = 0; i < p.pixelCount; ++i) {
        trial[i] = static_cast<uint8_t>(base[i] == sMax && base[i] > 0 ? base[i] - 1 : base[i]);
    }
    if (fitQuantiseEvaluate(p, r, trial) == 0) {
        return 0;
    }
    for (unsigned i = 0; i < p.pixelCount; ++i) {
        // If all pixels share one selector it is both minimum and maximum; this branch comes
        // first, so they are raised unless already at the top.
        if (base[i] == sMin && base[i] < n - 1) {
            trial[i] = static_cast<uint8_t>(base[i] + 1);
        } else if (base[i] == sMax && base[i] > 0) {
            trial[i] = static_cast<uint8_t>(base[i] - 1);
        } else {
            trial[i] = base[i];
        }
    }
    if (fitQuantiseEvaluate(p, r, trial) == 0) {
        return 0;
    }
    // The wide search runs only above 3.5 squared error per pixel on average, rounded down: 56 for
    // 16 pixels, 17 for 5.
    if (r.bestError > ((uint64_t(p.pixelCount) * 56) >> 4)) {
        for (int a = -2; a <= 1; ++a) {
            for (int b = int(n) - 2; b <= int(n) + 1; ++b) {
                // This pair maps every selector to itself, so it would only repeat the snapshot.
                if (a == 0 && b == int(n) - 1) {
                    continue;
                }
                for (unsigned i = 0; i < p.pixelCount; ++i) {
                    // Stretches or shrinks the selectors so that a maps to 0 and b to n - 1. With
                    // n = 8, a = 1 and b = 6, selector 1 becomes 0, 3 stays 3 and 6 becomes 7,
                    // while 0 gives -1 and is clamped. The ranges of a and b never meet, so the
                    // divisor stays positive.
                    int s = static_cast<int>(std::floor(float(int(base[i]) - a) * float(n - 1) / float(b - a) + 0.5f));
                    s = s < 0 ? 0 : (s > int(n) - 1 ? int(n) - 1 : s);
                    trial[i] = static_cast<uint8_t>(s);
                }
                if (fitQuantiseEvaluate(p, r, trial) == 0) {
                    return 0;
                }
            }
        }
    }
    // For a nearly uniform subset, one well-matched average colour can beat a ramp whose endpoints
    // suffer from rounding.
    if (mode1) {
        uint8_t colour[3];
        for (unsigned c = 0; c < 3; ++c) {
            colour[c] = static_cast<uint8_t>(static_cast<int>(meanNorm.v[c] * 255.0f + 0.5f));
        }
        singleColorEncode(p, r, colour);
    }
    return r.bestError;
}

// Mode 6 covers the whole block with 7 stored bits and a p-bit per endpoint. Channel weights stay
// at 1 here and in setupMode1, so for opaque blocks both modes report plain RGB squared error and
// can be compared directly.
void setupMode6(ColorCellParams& p, const uint8_t (*pixels)[4], bool hasAlpha) {
    p.pixelCount = 16;
    p.pixels = pixels;
    p.weightCount = 16;
    p.weights = mode6Weights;
    p.leastSquaresTable = leastSquaresTable().mode6;
    p.componentBits = 7;
    p.hasAlpha = hasAlpha;
    p.sharedPBit = false;
    p.opaquePBits = !hasAlpha;
}

// Mode 1 has 6 stored bits and one p-bit for both ends. The count is the size of the subset, which
// may be less than 16.
void setupMode1(ColorCellParams& p, const uint8_t (*pixels)[4], unsigned count) {
    p.pixelCount = count;
    p.pixels = pixels;
    p.weightCount = 8;
    p.weights = mode1Weights;
    p.leastSquaresTable = leastSquaresTable().mode1;
    p.componentBits = 6;
    p.hasAlpha = false;
    p.sharedPBit = true;
}

// Order in which the shapes are tried. The positions carry meaning: the first 14 are tried first,
// 14 to 34 are filtered by keyPartitionMask, and the rest depend on shape 34. Reordering it means
// updating those masks and position tests too.
const uint8_t shapeOrder[64] = {0,  13, 1,  2,  15, 14, 10, 16, 3,  23, 26, 6,  7,  21, 19, 29, 8,  4,  9,  20, 5,  31,
                                22, 17, 18, 11, 12, 30, 24, 25, 28, 27, 32, 33, 34, 45, 46, 51, 49, 50, 48, 38, 39, 37,
                                53, 52, 54, 36, 57, 58, 55, 41, 40, 42, 43, 59, 44, 56, 47, 35, 60, 63, 62, 61};

constexpr uint32_t bitsFor(std::initializer_list<int> shapes) {
    uint32_t mask = 0;
    for (int s : shapes) {
        // Shape s uses bit s + 1, so {13, 14} sets bits 14 and 15. The lookup in
        // estimateBC7Partition applies the same offset, and shapes above 30 would not fit.
        mask |= 1u << (s + 1);
    }
    return mask;
}
// Bits 1 to 31, which accepts any key shape from 0 to 30; the keys come from the first 14
// positions, whose largest shape is 26.
constexpr uint32_t ALWAYS = 0xFFFFFFFEu;

// Filter masks of the shapes at positions 14 to 34 of shapeOrder.
const uint32_t keyPartitionMask[21] = {
    bitsFor({13, 15, 21}),              // 19
    ALWAYS,                             // 29
    ALWAYS,                             // 8
    ALWAYS,                             // 4
    bitsFor({1, 7, 15}),                // 9
    bitsFor({13, 16, 23}),              // 20
    bitsFor({0, 1, 7}),                 // 5
    ALWAYS,                             // 31
    ALWAYS,                             // 22
    ALWAYS,                             // 17
    bitsFor({13, 14}),                  // 18
    ALWAYS,                             // 11
    bitsFor({7, 13, 15}),               // 12
    bitsFor({13, 14, 15, 16}),          // 30
    ALWAYS,                             // 24
    bitsFor({0, 1, 14, 16, 23}),        // 25
    ALWAYS,                             // 28
    ALWAYS,                             // 27
    ALWAYS,                             // 32
    bitsFor({0, 1, 2, 3, 23, 26}),      // 33
    bitsFor({10, 13, 14, 15, 16, 26}),  // 34
};

// Quick error of one subset under the 3-bit ramp between its per-channel extremes.
uint64_t estimateSubsetError(const uint8_t (*pixels)[4], const uint8_t* members, unsigned count, uint64_t bound) {
    if (count == 0) {
        return 0;
    }
    int mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* px = pixels[members[i]];
        for (unsigned c = 0; c < 3; ++c) {
            mn[c] = px[c] < mn[c] ? px[c] : mn[c];
            mx[c] = px[c] > mx[c] ? px[c] : mx[c];
        }
    }
    int colours[8][3];
    int dots[8];
    const int d[3] = {mx[0] - mn[0], mx[1] - mn[1], mx[2] - mn[2]};
    for (unsigned k = 0; k < 8; ++k) {
        for (unsigned c = 0; c < 3; ++c) {
            colours[k][c] = (mn[c] * (64 - mode1Weights[k]) + mx[c] * mode1Weights[k] + 32) >> 6;
        }
        dots[k] = colours[k][0] * d[0] + colours[k][1] * d[1] + colours[k][2] * d[2];
    }
    int thresholds[7];
    for (unsigned k = 0; k < 7; ++k) {
        // Midpoints between neighbouring palette projections. If only red varies, from 0 to 64,
        // the first two projections are 0 and 576 and the threshold is 288; red 5 projects to 320
        // and takes index 1.
        thresholds[k] = (dots[k] + dots[k + 1] + 1) >> 1;
    }
    uint64_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* px = pixels[members[i]];
        const int dot = px[0] * d[0] + px[1] * d[1] + px[2] * d[2];
        unsigned index = 0;
        for (unsigned k = 0; k < 7; ++k) {
            // The projections never decrease, so counting the thresholds reached gives the index.
            // In a uniform subset all of them are 0 and the index is 7, which is the same colour
            // as the others, with error 0.
            index += thresholds[k] <= dot ? 1 : 0;
        }
        for (unsigned c = 0; c < 3; ++c) {
            const int diff = int(px[c]) - colours[index][c];
            total += uint64_t(diff * diff);
        }
        if (total > bound) {
            return total;
        }
    }
    return total;
}

// Bit t of the shape mask is the subset of pixel t. Members are listed in ascending order, and
// encodeBC7Block uses the same lists to put subset selectors back in place.
void splitByShape(unsigned shape, uint8_t members[2][16], unsigned counts[2]) {
    counts[0] = counts[1] = 0;
    for (unsigned t = 0; t < 16; ++t) {
        const unsigned s = (partition2[shape] >> t) & 1u;
        members[s][counts[s]++] = static_cast<uint8_t>(t);
    }
}

// Returns the shape with the smallest estimated error, the earlier one on a tie. The search ends
// as soon as a shape estimates to 0.
unsigned estimateBC7Partition(const uint8_t (*pixels)[4]) {
    uint64_t best = ~uint64_t(0);
    unsigned bestShape = 0;
    unsigned key = 0;
    for (unsigned position = 0; position < 64 && best > 0; ++position) {
        const unsigned shape = shapeOrder[position];
        if (position == 14) {
            // The winner of the first 14 positions is fixed as the key for the filter; later
            // winners do not change it.
            key = bestShape;
        }
        if (position >= 14 && position <= 34 && !((keyPartitionMask[position - 14] >> (key + 1)) & 1u)) {
            // The positions after 34 are reached only if shape 34 was tried and is the best so
            // far. Being filtered out here therefore ends the search, like the test at the end of
            // the loop.
            if (position == 34) {
                break;
            }
            continue;
        }
        uint8_t members[2][16];
        unsigned counts[2];
        splitByShape(shape, members, counts);
        const uint64_t e0 = estimateSubsetError(pixels, members[0], counts[0], best);
        if (e0 < best) {
            // The second subset gets only the remaining error as its bound. The subtraction cannot
            // wrap because e0 is below best, and a partial e1 above that bound still makes the sum
            // lose.
            const uint64_t e1 = estimateSubsetError(pixels, members[1], counts[1], best - e0);
            if (e0 + e1 < best) {
                best = e0 + e1;
                bestShape = shape;
            }
        }
        if (position == 34 && bestShape != 34) {
            break;
        }
    }
    return bestShape;
}

// Makes the anchor index of every subset clear its top bit and writes the block.
void writeEncodedBlock(uint8_t* block, unsigned mode, unsigned shape, const ColorCellResults* results,
                       uint8_t selectors[16]) {
    BC7BlockFields f;
    f.mode = static_cast<uint8_t>(mode);
    const unsigned subsets = mode == 1 ? 2 : 1;
    const unsigned indexBits = mode == 1 ? 3 : 4;
    const unsigned maxIndex = (1u << indexBits) - 1;
    f.partition = static_cast<uint8_t>(mode == 1 ? shape : 0);
    for (unsigned s = 0; s < subsets; ++s) {
        // A copy, because the swap below must not alter the caller's results. The selectors array,
        // by contrast, is changed in place.
        ColorCellResults r = results[s];
        const unsigned anchor = anchorOf(subsets, shape, s);
        // The format omits the top bit of the anchor index, so it has to be 0. Mirroring the
        // indices of the subset and swapping its endpoints gives the same colours: in mode 1 an
        // anchor of 5 becomes 2, and weights 46 and 18 are each other's mirror.
        if (selectors[anchor] & (1u << (indexBits - 1))) {
            for (unsigned t = 0; t < 16; ++t) {
                if (subsetOf(subsets, shape, t) == s) {
                    selectors[t] = static_cast<uint8_t>(maxIndex - selectors[t]);
                }
            }
            uint8_t tmp[4];
            std::memcpy(tmp, r.low, 4);
            std::memcpy(r.low, r.high, 4);
            std::memcpy(r.high, tmp, 4);
            // In mode 6 each p-bit belongs to an endpoint and must move with it. Mode 1 shares one
            // bit per subset, so a swap leaves it alone.
            if (mode == 6) {
                const uint8_t p = r.pBits[0];
                r.pBits[0] = r.pBits[1];
                r.pBits[1] = p;
            }
        }
        std::memcpy(f.endpoints[2 * s], r.low, 4);
        std::memcpy(f.endpoints[2 * s + 1], r.high, 4);
        if (mode == 6) {
            f.pBits[0] = r.pBits[0];
            f.pBits[1] = r.pBits[1];
        } else {
            f.pBits[s] = r.pBits[0];
            // Clears the alpha that the quantiser produced, since mode 1 has no alpha field.
            f.endpoints[2 * s][3] = f.endpoints[2 * s + 1][3] = 0;
        }
    }
    std::memcpy(f.indices, selectors, 16);
    packBC7Block(block, f);
}

}  // namespace

// Takes 16 RGBA pixels, 64 bytes, and writes one block. Mode 6 is always fitted; mode 1 is tried
// only for opaque blocks that mode 6 does not match exactly, with the partition estimate choosing
// its single shape. All input is read before anything is written.
void encodeBC7Block(const uint8_t* pixelBytes, uint8_t* block) {
    (void)singleColorTable();
    uint8_t pixels[16][4];
    std::memcpy(pixels, pixelBytes, 64);
    bool opaque = true;
    for (const auto& px : pixels) {
        opaque = opaque && px[3] == 255;
    }
    ColorCellParams p6;
    setupMode6(p6, pixels, !opaque);
    ColorCellResults r6;
    const uint64_t e6 = compressColorCell(p6, r6);
    if (opaque && e6 != 0) {
        const unsigned shape = estimateBC7Partition(pixels);
        uint8_t members[2][16];
        unsigned counts[2];
        splitByShape(shape, members, counts);
        ColorCellResults r1[2];
        uint64_t sum = 0;
        bool stopped = false;
        for (unsigned s = 0; s < 2; ++s) {
            uint8_t subsetPixels[16][4];
            for (unsigned i = 0; i < counts[s]; ++i) {
                std::memcpy(subsetPixels[i], pixels[members[s][i]], 4);
            }
            ColorCellParams p1;
            setupMode1(p1, subsetPixels, counts[s]);
            sum += compressColorCell(p1, r1[s]);
            // Errors only add up, so a first subset already worse than mode 6 makes fitting the
            // second pointless.
            if (sum > e6) {
                stopped = true;
                break;
            }
        }
        // Mode 1 has to be strictly better; a tie keeps mode 6.
        if (!stopped && sum < e6) {
            uint8_t selectors[16];
            for (unsigned s = 0; s < 2; ++s) {
                for (unsigned i = 0; i < counts[s]; ++i) {
                    // Subset results are numbered by position in the member list, so they are
                    // mapped back to block positions before writing.
                    selectors[members[s][i]] = r1[s].selectors[i];
                }
            }
            writeEncodedBlock(block, 1, shape, r1, selectors);
            return;
        }
    }
    uint8_t selectors[16];
    std::memcpy(selectors, r6.selectors, 16);
    writeEncodedBlock(block, 6, 0, &r6, selectors);
}

// Gives read access to the table. The masks wrap out-of-range arguments, so c = 256 reads entry 0
// and only the lowest bit of p counts.
void bc7tables::mode1SingleColorEntry(unsigned c, unsigned p, uint16_t& error, uint8_t& low, uint8_t& high) {
    const SingleColorEntry& e = singleColorTable().entries[c & 255][p & 1];
    error = e.error;
    low = e.low;
    high = e.high;
}
