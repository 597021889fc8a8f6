// ASTC blocks (2D, LDR profile, linear) decoded here rather than through a library: the 8-bit
// output must be the top byte of the exact 16-bit result, and the library at hand only hands its
// result over after a half-float conversion that loses the low bits.
//
// Everything that depends on the footprint alone (partition shapes, weight infill) is built once
// per footprint, on first use and thread-safely, so a block costs its bit unpacking and one pass
// over its texels.

#include "base/2d/ASTCDecoder.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

using u128 = unsigned __int128;

// The position in this list is also the index of the cached tables in footprintData, so the array
// there must have as many entries.
constexpr unsigned kFootprints[13][2] = {{4, 4},  {5, 4}, {5, 5},  {6, 5},   {6, 6},   {8, 6},  {10, 5},
                                         {10, 6}, {8, 8}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};

int footprintIndex(unsigned w, unsigned h) {
    for (int i = 0; i < 13; ++i) {
        if (kFootprints[i][0] == w && kFootprints[i][1] == h) {
            return i;
        }
    }
    return -1;
}

// Integer sequence encoding: each quantisation level as trits, quints and plain bits.
struct Level {
    // A level has 3^trits * 5^quints * 2^bits values: level 7 is one trit and two bits, so 3 * 4 =
    // 12.
    uint8_t trits, quints, bits;
};
// Levels 0..20: 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 256.
constexpr Level kLevels[21] = {{0, 0, 1}, {1, 0, 0}, {0, 0, 2}, {0, 1, 0}, {1, 0, 1}, {0, 0, 3}, {0, 1, 1},
                               {1, 0, 2}, {0, 0, 4}, {0, 1, 2}, {1, 0, 3}, {0, 0, 5}, {0, 1, 3}, {1, 0, 4},
                               {0, 0, 6}, {0, 1, 4}, {1, 0, 5}, {0, 0, 7}, {0, 1, 5}, {1, 0, 6}, {0, 0, 8}};
// Index into kLevels of the level with six values, the coarsest one decodeBlock accepts for
// colours.
constexpr unsigned kLevelQuant6 = 4;

// Five trits share 8 bits and three quints share 7, and a partial group is rounded up to whole
// bits. Seven values at level 4 take 7 plain bits plus (56 + 4) / 5 = 12, so 19.
constexpr unsigned iseBitCount(unsigned count, unsigned level) {
    const Level& l = kLevels[level];
    return count * l.bits + (l.trits ? (8 * count + 4) / 5 : 0) + (l.quints ? (7 * count + 2) / 3 : 0);
}

// A width of 0 gives 0, which levels without plain bits rely on. n must stay below 32 and pos
// below 128, or the shifts are undefined.
inline unsigned bitsAt(u128 v, unsigned pos, unsigned n) { return unsigned(v >> pos) & ((1u << n) - 1); }

// Lookup tables that do not depend on the footprint. The constructor fills them all, and
// afterwards they are only read, so threads can share them without a lock.
struct Tables {
    // Indexed by the packed 8-bit or 7-bit group, giving its five digits 0..2 or its three digits
    // 0..4 in the order of the values.
    uint8_t trits[256][5];
    uint8_t quints[128][3];
    uint8_t colorUnquant[21][256];  // by level, indexed by the coded value (trit or quint above the bits)
    uint8_t weightUnquant[12][32];  // 0..64
    // Block modes: grid size, dual plane, weight level, weight bit count; width 0 = reserved.
    struct Mode {
        uint8_t width, height, dualPlane, level, bitCount;
    } modes[2048];

    Tables() {
        // Five trits have 243 combinations, so some of the 256 codes repeat a result, yet each
        // code decodes to something. Code 28 has bits 2 to 4 set: c becomes 0 and the digits are
        // 0, 0, 0, 2, 2.
        for (unsigned t = 0; t < 256; ++t) {
            unsigned c, t3, t4;
            auto bit = [&](unsigned b) { return (t >> b) & 1; };
            if (((t >> 2) & 7) == 7) {
                c = ((t >> 5) & 7) << 2 | (t & 3);
                t4 = t3 = 2;
            } else {
                c = t & 0x1F;
                if (((t >> 5) & 3) == 3) {
                    t4 = 2;
                    t3 = bit(7);
                } else {
                    t4 = bit(7);
                    t3 = (t >> 5) & 3;
                }
            }
            unsigned t0, t1, t2;
            auto cb = [&](unsigned b) { return (c >> b) & 1; };
            if ((c & 3) == 3) {
                t2 = 2;
                t1 = cb(4);
                // The high bit masks the low one, so the two bits can give 0, 1 or 2 but never 3.
                t0 = cb(3) << 1 | (cb(2) & ~cb(3) & 1);
            } else if (((c >> 2) & 3) == 3) {
                t2 = t1 = 2;
                t0 = c & 3;
            } else {
                t2 = cb(4);
                t1 = (c >> 2) & 3;
                t0 = cb(1) << 1 | (cb(0) & ~cb(1) & 1);
            }
            const unsigned v[5] = {t0, t1, t2, t3, t4};
            for (int i = 0; i < 5; ++i) trits[t][i] = uint8_t(v[i]);
        }
        // Three quints have 125 combinations in 128 codes. Code 6 has bits 1 and 2 set and bits 5
        // and 6 clear, so it takes the first branch and gives 4, 4, 0.
        for (unsigned q = 0; q < 128; ++q) {
            auto bit = [&](unsigned b) { return (q >> b) & 1; };
            unsigned q0, q1, q2;
            if (((q >> 1) & 3) == 3 && ((q >> 5) & 3) == 0) {
                // A set bit 0 gives 4 and masks the other two bits, which alone reach at most 3,
                // so the digit stays within 0..4.
                q2 = bit(0) << 2 | (bit(4) & ~bit(0) & 1) << 1 | (bit(3) & ~bit(0) & 1);
                q1 = q0 = 4;
            } else {
                unsigned c;
                if (((q >> 1) & 3) == 3) {
                    q2 = 4;
                    c = ((q >> 3) & 3) << 3 | (~(q >> 5) & 3) << 1 | bit(0);
                } else {
                    q2 = (q >> 5) & 3;
                    c = q & 0x1F;
                }
                // The low three bits of c are at most 5 on both paths: 6 and 7 would need bits 1
                // and 2 of q both set, which is the case handled above. The value 5 therefore
                // marks a middle digit of 4, and q0 stays at most 4.
                if ((c & 7) == 5) {
                    q1 = 4;
                    q0 = (c >> 3) & 3;
                } else {
                    q1 = (c >> 3) & 3;
                    q0 = c & 7;
                }
            }
            quints[q][0] = uint8_t(q0);
            quints[q][1] = uint8_t(q1);
            quints[q][2] = uint8_t(q2);
        }
        buildColorUnquant();
        buildWeightUnquant();
        for (unsigned m = 0; m < 2048; ++m) {
            modes[m] = decodeMode(m);
        }
    }

    // Maps every coded colour value to 0..255. Levels 1 and 3 have no plain bits and get zeros
    // from the formula; decodeBlock refuses colour levels that low, so these entries are not read.
    void buildColorUnquant() {
        for (unsigned level = 0; level < 21; ++level) {
            const Level& l = kLevels[level];
            const unsigned n = l.bits;
            const unsigned count = (1u << n) * (l.trits ? 3 : l.quints ? 5 : 1);
            for (unsigned v = 0; v < count; ++v) {
                if (!l.trits && !l.quints) {
                    // Bit replication up to 8 bits.
                    unsigned r = 0;
                    // Copies of v are placed side by side from the top, the last one cut off: for
                    // n = 3 and v = 5 the shifts 5, 2 and -1 give 160 | 20 | 2 = 182.
                    for (int shift = 8 - int(n); shift > -int(n); shift -= int(n)) {
                        r |= shift >= 0 ? v << shift : v >> -shift;
                    }
                    colorUnquant[level][v] = uint8_t(r);
                    continue;
                }
                // decodeISE puts the trit or quint above the plain bits, so d is the digit and m
                // the bits.
                const unsigned m = v & ((1u << n) - 1), d = v >> n;
                // The lowest bit mirrors the scale. At level 4, v = 2 has d = 1 and gives 204 >> 2
                // = 51, while v = 3 flips all nine bits and gives 204, which is 255 - 51. The
                // coded values are therefore not in ascending order of brightness.
                const unsigned a = (m & 1) ? 0x1FF : 0;
                const unsigned x = m >> 1;
                unsigned b = 0, c = 0;
                if (l.trits) {
                    switch (n) {
                        case 1: c = 204; break;
                        case 2:
                            // In these cases b repeats the remaining bits of m across the nine-bit
                            // sum, and c is the step for one digit.
                            b = x << 1 | x << 2 | x << 4 | x << 8;
                            c = 93;
                            break;
                        case 3:
                            b = x | x << 2 | x << 7;
                            c = 44;
                            break;
                        case 4:
                            b = x | x << 6;
                            c = 22;
                            break;
                        case 5:
                            b = x >> 2 | x << 5;
                            c = 11;
                            break;
                        case 6:
                            b = x >> 4 | x << 4;
                            c = 5;
                            break;
                    }
                } else {
                    switch (n) {
                        case 1: c = 113; break;
                        case 2:
                            b = x << 2 | x << 3 | x << 8;
                            c = 54;
                            break;
                        case 3:
                            b = x >> 1 | x << 1 | x << 7;
                            c = 26;
                            break;
                        case 4:
                            b = x >> 1 | x << 6;
                            c = 13;
                            break;
                        case 5:
                            b = x >> 3 | x << 5;
                            c = 6;
                            break;
                    }
                }
                unsigned t = d * c + b;
                t ^= a;
                // The shift leaves seven bits, and the eighth comes from the mirror mask.
                colorUnquant[level][v] = uint8_t((a & 0x80) | (t >> 2));
            }
        }
    }

    // Works like the colour table on a six-bit scale, then stretches 0..63 to 0..64 so that the
    // largest weight selects the second endpoint exactly.
    void buildWeightUnquant() {
        for (unsigned level = 0; level < 12; ++level) {
            const Level& l = kLevels[level];
            const unsigned n = l.bits;
            const unsigned count = (1u << n) * (l.trits ? 3 : l.quints ? 5 : 1);
            for (unsigned v = 0; v < count; ++v) {
                const unsigned m = v & ((1u << n) - 1), d = v >> n;
                unsigned r;
                if (!l.trits && !l.quints) {
                    r = 0;
                    for (int shift = 6 - int(n); shift > -int(n); shift -= int(n)) {
                        r |= shift >= 0 ? v << shift : v >> -shift;
                    }
                } else if (n == 0) {
                    // Three or five values sit directly on the 0..64 scale (0, 32, 64 or 0, 16,
                    // 32, 48, 64), so the stretching step below must leave them alone.
                    r = l.trits ? d * 32 : d * 16;
                } else {
                    // At level 4 the digit 1 gives 50 >> 2 = 12 with an even m. With an odd m it
                    // gives 32 | (77 >> 2) = 51, which the step below raises to 52, the mirror of
                    // 12 about 32.
                    const unsigned a = (m & 1) ? 0x7F : 0;
                    const unsigned x = m >> 1;
                    unsigned b = 0, c = 0;
                    if (l.trits) {
                        switch (n) {
                            case 1: c = 50; break;
                            case 2:
                                b = x | x << 2 | x << 6;
                                c = 23;
                                break;
                            case 3:
                                b = x | x << 5;
                                c = 11;
                                break;
                        }
                    } else {
                        switch (n) {
                            case 1: c = 28; break;
                            case 2:
                                b = x << 1 | x << 6;
                                c = 13;
                                break;
                        }
                    }
                    unsigned t = d * c + b;
                    t ^= a;
                    r = (a & 0x20) | (t >> 2);
                }
                // Values above the middle move up by one: three bits holding 5 replicate to 45 and
                // become 46, and 63 becomes 64.
                if (r > 32 && !(l.trits && n == 0) && !(l.quints && n == 0)) {
                    ++r;
                }
                weightUnquant[level][v] = uint8_t(r);
            }
        }
    }

    // Here h is the bit that selects the finer half of the weight levels and ht is the grid
    // height. Mode 66 has r = 4, a = 2 and b = 0, so it is a 4 by 4 grid at level 2 with 16 * 2 =
    // 32 weight bits.
    static Mode decodeMode(unsigned m) {
        Mode reserved{0, 0, 0, 0, 0};
        unsigned r = (m >> 4) & 1, h = (m >> 9) & 1, d = (m >> 10) & 1;
        const unsigned a = (m >> 5) & 3;
        unsigned w = 0, ht = 0;
        if (m & 3) {
            r |= (m & 3) << 1;
            unsigned b = (m >> 7) & 3;
            switch ((m >> 2) & 3) {
                case 0:
                    w = b + 4;
                    ht = a + 2;
                    break;
                case 1:
                    w = b + 8;
                    ht = a + 2;
                    break;
                case 2:
                    w = a + 2;
                    ht = b + 8;
                    break;
                default:
                    // Bit 8 chooses between the two layouts here, so only bit 7 is left as size
                    // information.
                    b &= 1;
                    if (m & 0x100) {
                        w = b + 2;
                        ht = a + 2;
                    } else {
                        w = a + 2;
                        ht = b + 6;
                    }
                    break;
            }
        } else {
            r |= ((m >> 2) & 3) << 1;
            if (((m >> 2) & 3) == 0) {
                return reserved;
            }
            const unsigned b = (m >> 9) & 3;
            switch ((m >> 7) & 3) {
                case 0:
                    w = 12;
                    ht = a + 2;
                    break;
                case 1:
                    w = a + 2;
                    ht = 12;
                    break;
                // Bits 9 and 10 hold part of the height in this layout, so the values read from
                // them above as h and d must be cleared.
                case 2:
                    w = a + 6;
                    ht = b + 6;
                    d = 0;
                    h = 0;
                    break;
                default:
                    if (a == 0) {
                        w = 6;
                        ht = 10;
                    } else if (a == 1) {
                        w = 10;
                        ht = 6;
                    } else {
                        // The void-extent pattern ends up here as well; decodeBlock has to
                        // recognise it before it looks at this table.
                        return reserved;
                    }
                    break;
            }
        }
        // r is at least 2 on both paths, because the two bits shifted into it are not both zero,
        // so the subtraction cannot wrap. r from 2 to 7 gives levels 0..5, or 6..11 with h set.
        const unsigned level = (r - 2) + 6 * h;
        const unsigned count = w * ht * (d + 1);
        // Counts both planes: a 12 by 5 grid passes with 60 weights but not with two planes and
        // 120. The weight buffers in decodeBlock are sized by this limit.
        if (count > 64) {
            return reserved;
        }
        const unsigned bitCount = iseBitCount(count, level);
        // At most 96 weight bits leave 32 for the header and the colours.
        if (bitCount < 24 || bitCount > 96) {
            return reserved;
        }
        return Mode{uint8_t(w), uint8_t(ht), uint8_t(d), uint8_t(level), uint8_t(bitCount)};
    }
};

const Tables& tables() {
    // A function-local static is built by the first caller while others wait for it.
    static const Tables t;
    return t;
}

// Decodes `count` values of the given level from bits [start, start + length) of v.
void decodeISE(u128 v, unsigned start, unsigned count, unsigned level, uint8_t* out) {
    const Tables& tb = tables();
    const Level& l = kLevels[level];
    const unsigned n = l.bits;
    const unsigned length = iseBitCount(count, level);
    v >>= start;
    // Shifting a 128-bit value by 128 is undefined, so a full-length sequence skips the mask.
    if (length < 128) {
        v &= (u128(1) << length) - 1;  // a last, shortened group reads zeros past the end
    }
    const unsigned mask = (1u << n) - 1;
    unsigned pos = 0;
    if (l.trits) {
        // A group takes 5n + 8 bits: each value's plain bits are followed by 2, 2, 1, 2 and 1 bits
        // of the shared trit code. The code is complete only after the fifth value, so the digits
        // are looked up at the end.
        for (unsigned i = 0; i < count; i += 5) {
            unsigned m[5], t = 0;
            m[0] = bitsAt(v, pos, n), pos += n;
            t |= bitsAt(v, pos, 2), pos += 2;
            m[1] = bitsAt(v, pos, n), pos += n;
            t |= bitsAt(v, pos, 2) << 2, pos += 2;
            m[2] = bitsAt(v, pos, n), pos += n;
            t |= bitsAt(v, pos, 1) << 4, pos += 1;
            m[3] = bitsAt(v, pos, n), pos += n;
            t |= bitsAt(v, pos, 2) << 5, pos += 2;
            m[4] = bitsAt(v, pos, n), pos += n;
            t |= bitsAt(v, pos, 1) << 7, pos += 1;
            // A last group may be partial. With count 7 the second group writes two values, so out
            // needs room for exactly count entries.
            for (unsigned j = 0; j < 5 && i + j < count; ++j) {
                out[i + j] = uint8_t(tb.trits[t][j] << n | (m[j] & mask));
            }
        }
    } else if (l.quints) {
        // A group takes 3n + 7 bits, with the quint code split into 3, 2 and 2 bits after the
        // values.
        for (unsigned i = 0; i < count; i += 3) {
            unsigned m[3], q = 0;
            m[0] = bitsAt(v, pos, n), pos += n;
            q |= bitsAt(v, pos, 3), pos += 3;
            m[1] = bitsAt(v, pos, n), pos += n;
            q |= bitsAt(v, pos, 2) << 3, pos += 2;
            m[2] = bitsAt(v, pos, n), pos += n;
            q |= bitsAt(v, pos, 2) << 5, pos += 2;
            for (unsigned j = 0; j < 3 && i + j < count; ++j) {
                out[i + j] = uint8_t(tb.quints[q][j] << n | (m[j] & mask));
            }
        }
    } else {
        for (unsigned i = 0; i < count; ++i, pos += n) {
            out[i] = uint8_t(bitsAt(v, pos, n));
        }
    }
}

// Partition shapes and weight infill of one footprint, built on first use.
struct FootprintData {
    // A once_flag can be neither copied nor moved, so these objects have to stay where they were
    // created.
    unsigned width = 0, height = 0;
    // Indexed by the partition count minus 2; one partition needs no shape. Each flag guards the
    // table of the same index.
    std::once_flag partitionOnce[3];
    std::unique_ptr<uint8_t[]> partitions[3];  // [seed * texels + texel], partition counts 2..4
    // Indexed by grid width minus 2 and grid height minus 2, the range that decodeMode can
    // produce.
    std::once_flag infillOnce[11][11];
    struct Infill {
        uint8_t index[4];  // grid positions (clamped into the grid where the factor is 0)
        uint8_t factor[4];
    };
    std::unique_ptr<Infill[]> infill[11][11];  // grid 2..12 × 2..12
};

FootprintData& footprintData(int index) {
    // The sizes are filled in during the one initialisation, before any caller gets a reference.
    // The array lives to the end of the program, so the raw table pointers handed out stay valid.
    static FootprintData* const data = [] {
        static FootprintData all[13];
        for (int i = 0; i < 13; ++i) {
            all[i].width = kFootprints[i][0];
            all[i].height = kFootprints[i][1];
        }
        return all;
    }();
    return data[index];
}

// Part of the ASTC format: encoders choose seeds by the same function, so every step must match
// bit for bit, including the wrap-around of unsigned arithmetic.
uint32_t hash52(uint32_t p) {
    p ^= p >> 15;
    p *= 0xEEDE0891u;
    p ^= p >> 5;
    p += p << 16;
    p ^= p >> 7;
    p ^= p >> 3;
    p ^= p << 6;
    p ^= p >> 17;
    return p;
}

// Gives the partition, 0 to count - 1, of one texel. Four linear functions of x and y are compared
// modulo 64 and the largest wins; a tie goes to the lower number.
unsigned selectPartition(unsigned seed, unsigned x, unsigned y, unsigned count, bool small) {
    // Small blocks use doubled coordinates, so the pattern changes faster across the few texels.
    if (small) {
        x <<= 1;
        y <<= 1;
    }
    // Gives each partition count its own range of hash inputs; the low bits tested below stay the
    // same, since multiples of 1024 are added.
    seed += (count - 1) * 1024;
    const uint32_t r = hash52(seed);
    unsigned s[8];
    // Eight 4-bit fields of the hash become slopes from 0 to 225 by squaring.
    for (int i = 0; i < 8; ++i) {
        s[i] = (r >> (4 * i)) & 0xF;
        s[i] *= s[i];
    }
    unsigned sh1, sh2;
    if (seed & 1) {
        sh1 = (seed & 2) ? 4 : 5;
        sh2 = count == 3 ? 6 : 5;
    } else {
        sh1 = count == 3 ? 6 : 5;
        sh2 = (seed & 2) ? 4 : 5;
    }
    // Even entries multiply x and odd ones y, so the two shifts scale the two directions
    // separately.
    for (int i = 0; i < 8; i += 2) {
        s[i] >>= sh1;
        s[i + 1] >>= sh2;
    }
    // z is 0 for 2D blocks, so seeds 9 to 12 drop out.
    unsigned a = (s[0] * x + s[1] * y + (r >> 14)) & 0x3F;
    unsigned b = (s[2] * x + s[3] * y + (r >> 10)) & 0x3F;
    unsigned c = (s[4] * x + s[5] * y + (r >> 6)) & 0x3F;
    unsigned d = (s[6] * x + s[7] * y + (r >> 2)) & 0x3F;
    // A zero loses or ties against every earlier function, so with three partitions the result
    // never reaches 3, and with two it never reaches 2.
    if (count <= 3) d = 0;
    if (count <= 2) c = 0;
    if (a >= b && a >= c && a >= d) return 0;
    if (b >= c && b >= d) return 1;
    if (c >= d) return 2;
    return 3;
}

// Expects count 2..4 and seed 0..1023. The first call for a count computes all 1024 shapes, which
// for a 12 by 12 block is 147456 bytes, and later calls only index into them.
const uint8_t* partitionTable(FootprintData& f, unsigned count, unsigned seed) {
    const unsigned texels = f.width * f.height;
    std::call_once(f.partitionOnce[count - 2], [&] {
        auto table = std::make_unique<uint8_t[]>(1024 * texels);
        // 6 by 5 with 30 texels still counts as small, 6 by 6 does not.
        const bool small = texels < 31;
        for (unsigned s = 0; s < 1024; ++s) {
            for (unsigned y = 0; y < f.height; ++y) {
                for (unsigned x = 0; x < f.width; ++x) {
                    table[s * texels + y * f.width + x] = uint8_t(selectPartition(s, x, y, count, small));
                }
            }
        }
        // Stored inside call_once, so any thread that returns from it sees the finished table. If
        // the allocation throws, the flag stays unset and the next call tries again.
        f.partitions[count - 2] = std::move(table);
    });
    return f.partitions[count - 2].get() + seed * texels;
}

// Computes for each texel which four grid weights to blend and in what sixteenths. The grid must
// be at least 2 and no larger than the footprint in each direction; decodeBlock checks that before
// it calls.
const FootprintData::Infill* infillTable(FootprintData& f, unsigned gw, unsigned gh) {
    std::call_once(f.infillOnce[gw - 2][gh - 2], [&] {
        auto table = std::make_unique<FootprintData::Infill[]>(f.width * f.height);
        // Scales a texel position to about 0..1024 across the block: a width of 8 gives (1024 + 4)
        // / 7 = 146.
        const unsigned ds = (1024 + f.width / 2) / (f.width - 1), dt = (1024 + f.height / 2) / (f.height - 1);
        for (unsigned t = 0; t < f.height; ++t) {
            for (unsigned s = 0; s < f.width; ++s) {
                // The position in the grid in sixteenths. With width 8 and a grid 4 wide, texel 1
                // gives (146 * 3 + 32) >> 6 = 7, between points 0 and 1. Texel 7 gives 48, exactly
                // point 3.
                const unsigned gs = (ds * s * (gw - 1) + 32) >> 6, gt = (dt * t * (gh - 1) + 32) >> 6;
                const unsigned js = gs >> 4, fs = gs & 0xF, jt = gt >> 4, ft = gt & 0xF;
                // The four factors always sum to 16, because only w11 is rounded and the others
                // are derived from it. For fs = 8 and ft = 4 they are w11 = 2, w10 = 2, w01 = 6
                // and w00 = 6.
                const unsigned w11 = (fs * ft + 8) >> 4, w10 = ft - w11, w01 = fs - w11, w00 = 16 - fs - ft + w11;
                const unsigned v0 = js + jt * gw;
                // A neighbour beyond the grid's edge always has factor 0; point it at v0.
                const unsigned right = js + 1 < gw ? v0 + 1 : v0, down = jt + 1 < gh ? v0 + gw : v0;
                const unsigned diag = js + 1 < gw && jt + 1 < gh ? v0 + gw + 1 : v0;
                FootprintData::Infill& e = table[t * f.width + s];
                e.index[0] = uint8_t(v0);
                e.index[1] = uint8_t(right);
                e.index[2] = uint8_t(down);
                e.index[3] = uint8_t(diag);
                e.factor[0] = uint8_t(w00);
                e.factor[1] = uint8_t(w01);
                e.factor[2] = uint8_t(w10);
                e.factor[3] = uint8_t(w11);
            }
        }
        f.infill[gw - 2][gh - 2] = std::move(table);
    });
    return f.infill[gw - 2][gh - 2].get();
}

inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Moves the top bit of a into b and leaves a as a signed offset from -32 to 31. With a = 200 and b
// = 100, b becomes 50 | 128 = 178 and a becomes 36 - 64 = -28. b has to be finished first, since
// it needs the old a.
inline void bitTransferSigned(int& a, int& b) {
    b >>= 1;
    b |= a & 0x80;
    a >>= 1;
    a &= 0x3F;
    if (a & 0x20) a -= 0x40;
}

// Averages red and green with blue and leaves blue and alpha alone: 100, 50, 200 becomes 150, 125,
// 200.
inline void blueContract(int* c) {
    c[0] = (c[0] + c[2]) >> 1;
    c[1] = (c[1] + c[2]) >> 1;
}

// LDR endpoint modes; false for the HDR ones.
bool decodeEndpoints(unsigned mode, const int* v, int e0[4], int e1[4]) {
    // v must hold ((mode >> 2) + 1) * 2 values, already expanded to 0..255. The results stay
    // within 0..255 too, which the widening to 16 bits in decodeBlock relies on.
    switch (mode) {
        case 0:
            e0[0] = e0[1] = e0[2] = v[0];
            e1[0] = e1[1] = e1[2] = v[1];
            e0[3] = e1[3] = 255;
            return true;
        // The second value gives the top two bits of the base and a six-bit offset: 100 and 70
        // give a base of 25 | 64 = 89 and a second endpoint of 95.
        case 1: {
            const int l0 = (v[0] >> 2) | (v[1] & 0xC0);
            const int l1 = l0 + (v[1] & 0x3F) > 255 ? 255 : l0 + (v[1] & 0x3F);
            e0[0] = e0[1] = e0[2] = l0;
            e1[0] = e1[1] = e1[2] = l1;
            e0[3] = e1[3] = 255;
            return true;
        }
        case 4:
            e0[0] = e0[1] = e0[2] = v[0];
            e1[0] = e1[1] = e1[2] = v[1];
            e0[3] = v[2];
            e1[3] = v[3];
            return true;
        // A base and a signed offset for luminance, then the same for alpha. The base is always
        // within 0..255 after the transfer; only the sums need clamping.
        case 5: {
            int v0 = v[0], v1 = v[1], v2 = v[2], v3 = v[3];
            bitTransferSigned(v1, v0);
            bitTransferSigned(v3, v2);
            e0[0] = e0[1] = e0[2] = v0;
            e0[3] = v2;
            e1[0] = e1[1] = e1[2] = clamp255(v0 + v1);
            e1[3] = clamp255(v2 + v3);
            return true;
        }
        // The first endpoint is the second scaled by v[3] / 256, so even a scale of 255 turns 255
        // into 254. Mode 10 adds two direct alpha values.
        case 6:
        case 10:
            e0[0] = (v[0] * v[3]) >> 8;
            e0[1] = (v[1] * v[3]) >> 8;
            e0[2] = (v[2] * v[3]) >> 8;
            e1[0] = v[0];
            e1[1] = v[1];
            e1[2] = v[2];
            e0[3] = mode == 10 ? v[4] : 255;
            e1[3] = mode == 10 ? v[5] : 255;
            return true;
        case 8:
        case 12: {
            const bool alpha = mode == 12;
            int a[4] = {v[0], v[2], v[4], alpha ? v[6] : 255};
            int b[4] = {v[1], v[3], v[5], alpha ? v[7] : 255};
            // The order of the endpoints carries one more bit: a smaller colour sum in the second
            // means blue contraction and swapped ends. Alpha has no part in the test but moves
            // with its endpoint.
            if (b[0] + b[1] + b[2] < a[0] + a[1] + a[2]) {
                blueContract(a);
                blueContract(b);
                std::memcpy(e0, b, sizeof b);
                std::memcpy(e1, a, sizeof a);
            } else {
                std::memcpy(e0, a, sizeof a);
                std::memcpy(e1, b, sizeof b);
            }
            return true;
        }
        case 9:
        case 13: {
            const bool alpha = mode == 13;
            int base[4], delta[4];
            for (int c = 0; c < (alpha ? 4 : 3); ++c) {
                delta[c] = v[2 * c + 1];
                base[c] = v[2 * c];
                bitTransferSigned(delta[c], base[c]);
            }
            if (!alpha) {
                base[3] = 255;
                delta[3] = 0;
            }
            int a[4], b[4];
            for (int c = 0; c < 4; ++c) {
                a[c] = base[c];
                b[c] = base[c] + delta[c];
            }
            // Here the sign of the summed colour offsets decides on contraction and swap, again
            // without alpha. Clamping comes last, since contraction works on the unclamped sums.
            if (delta[0] + delta[1] + delta[2] < 0) {
                blueContract(a);
                blueContract(b);
                for (int c = 0; c < 4; ++c) {
                    e0[c] = clamp255(b[c]);
                    e1[c] = clamp255(a[c]);
                }
            } else {
                for (int c = 0; c < 4; ++c) {
                    e0[c] = clamp255(a[c]);
                    e1[c] = clamp255(b[c]);
                }
            }
            return true;
        }
        default: return false;  // HDR endpoint modes 2, 3, 7, 11, 14, 15
    }
}

// Fills the whole block with one colour. The extent coordinates are only checked for order and not
// used otherwise.
bool decodeVoidExtent(uint8_t* pixels, u128 v, unsigned texels) {
    if (bitsAt(v, 9, 1)) {
        return false;  // HDR content; the two reserved bits after it are not checked
    }
    const unsigned lowS = bitsAt(v, 12, 13), highS = bitsAt(v, 25, 13);
    const unsigned lowT = bitsAt(v, 38, 13), highT = bitsAt(v, 51, 13);
    // All four coordinates at their maximum mean that no extent is given, so the order test does
    // not apply.
    const bool allOnes = lowS == 0x1FFF && highS == 0x1FFF && lowT == 0x1FFF && highT == 0x1FFF;
    if (!allOnes && (lowS >= highS || lowT >= highT)) {
        return false;
    }
    // The channels are 16 bits wide from bit 64 on; reading 8 bits at 72, 88, 104 and 120 takes
    // the top byte of each.
    const uint8_t rgba[4] = {uint8_t(bitsAt(v, 72, 8)), uint8_t(bitsAt(v, 88, 8)), uint8_t(bitsAt(v, 104, 8)),
                             uint8_t(bitsAt(v, 120, 8))};
    for (unsigned i = 0; i < texels; ++i) {
        std::memcpy(pixels + 4 * i, rgba, 4);
    }
    return true;
}

// On a little-endian machine byte 0 supplies bits 0 to 7. Copying with memcpy puts no alignment
// demand on block.
u128 load128(const uint8_t* block) {
    uint64_t lo, hi;
    std::memcpy(&lo, block, 8);
    std::memcpy(&hi, block + 8, 8);
    return u128(hi) << 64 | lo;
}

// Reverses the bytes and the bits inside each, so bit 127 of the block becomes bit 0 and the
// weights can be read upwards like any other sequence.
u128 reversed128(const uint8_t* block) {
    uint8_t r[16];
    for (int i = 0; i < 16; ++i) {
        uint8_t b = block[15 - i];
        b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
        b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
        b = uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
        r[i] = b;
    }
    return load128(r);
}

// Unpacks one 16-byte block into tightly packed RGBA texels. The header and colours grow upwards
// from bit 0, the weights downwards from bit 127, and the extra mode bits and the second plane's
// selector lie just below the weights. The header must therefore be read first, because it fixes
// where every later field lies.
bool decodeBlock(uint8_t* pixels, const uint8_t* block, FootprintData& f) {
    const Tables& tb = tables();
    const u128 v = load128(block);
    const unsigned texels = f.width * f.height;
    const unsigned modeBits = bitsAt(v, 0, 11);
    if ((modeBits & 0x1FF) == 0x1FC) {
        return decodeVoidExtent(pixels, v, texels);
    }
    const Tables::Mode& mode = tb.modes[modeBits];
    // Refusing grids larger than the footprint also keeps the arguments of infillTable in range.
    if (mode.width == 0 || mode.width > f.width || mode.height > f.height) {
        return false;
    }
    const unsigned partitions = bitsAt(v, 11, 2) + 1;
    const bool dual = mode.dualPlane;
    if (partitions == 4 && dual) {
        return false;
    }

    // Colour endpoint modes.
    unsigned belowWeights = 128 - mode.bitCount;
    unsigned cems[4];
    unsigned seed = 0;
    unsigned highPartBits = 0;
    if (partitions == 1) {
        cems[0] = bitsAt(v, 13, 4);
    } else {
        seed = bitsAt(v, 13, 10);
        // The modes need 2 + 3 * partitions bits, of which six sit at bit 23; the remaining 2, 5
        // or 8 lie right below the weights.
        highPartBits = 3 * partitions - 4;
        belowWeights -= highPartBits;
        const unsigned encoded = bitsAt(v, 23, 6) | bitsAt(v, belowWeights, highPartBits) << 6;
        const unsigned base = encoded & 3;
        // All partitions share one mode that fits in the six low bits, so the bits below the
        // weights go back to the colours.
        if (base == 0) {
            for (unsigned p = 0; p < partitions; ++p) cems[p] = (encoded >> 2) & 0xF;
            belowWeights += highPartBits;
            highPartBits = 0;
        } else {
            unsigned pos = 2;
            // One bit per partition picks between two neighbouring mode classes, then two bits
            // each pick the mode within it. For two partitions, encoded = 70 has base 2 and class
            // bits 1 and 0, which gives modes 8 and 5.
            for (unsigned p = 0; p < partitions; ++p, ++pos) cems[p] = (((encoded >> pos) & 1) + base - 1) << 2;
            for (unsigned p = 0; p < partitions; ++p, pos += 2) cems[p] |= (encoded >> pos) & 3;
        }
    }
    unsigned valueCount = 0;
    for (unsigned p = 0; p < partitions; ++p) {
        valueCount += ((cems[p] >> 2) + 1) * 2;
    }
    // Keeps the sequence within coded[18]: three partitions of six values just fit, three of eight
    // do not.
    if (valueCount > 18) {
        return false;
    }
    // One partition has its 4 mode bits at 13, so colours start at 17. Otherwise a 10-bit seed and
    // 6 mode bits come first, so they start at 29.
    const unsigned colorStart = partitions == 1 ? 17 : 29;
    int colorBits = int(belowWeights) - int(colorStart) - (dual ? 2 : 0);
    // The comparison below is unsigned, so a negative count would look like a huge one.
    if (colorBits < 0) colorBits = 0;
    // The finest level whose values fit the bits left; below six levels it is an error block.
    int colorLevel = 20;
    // With 96 weight bits and one partition, 15 bits remain. Six values need 16 bits at level 4
    // and 14 at level 3, so the search stops at 3 and the block is refused.
    while (colorLevel >= 0 && iseBitCount(valueCount, unsigned(colorLevel)) > unsigned(colorBits)) {
        --colorLevel;
    }
    if (colorLevel < int(kLevelQuant6)) {
        return false;
    }
    // The value 4 matches no channel, so without a second plane the texel loop uses w0 throughout.
    const unsigned plane2Component = dual ? bitsAt(v, belowWeights - 2, 2) : 4;

    uint8_t coded[18];
    decodeISE(v, colorStart, valueCount, unsigned(colorLevel), coded);
    int endpoints[4][2][4];
    for (unsigned p = 0, k = 0; p < partitions; ++p) {
        int values[8];
        const unsigned n = ((cems[p] >> 2) + 1) * 2;
        for (unsigned i = 0; i < n; ++i) values[i] = tb.colorUnquant[colorLevel][coded[k + i]];
        k += n;
        if (!decodeEndpoints(cems[p], values, endpoints[p][0], endpoints[p][1])) {
            return false;
        }
        for (int c = 0; c < 4; ++c) {
            // 257 repeats the byte in both halves, so 255 becomes 65535.
            endpoints[p][0][c] *= 257;  // to 16 bits, LDR linear
            endpoints[p][1][c] *= 257;
        }
    }

    // Weights, stored bit-reversed from the top of the block; planes interleave.
    const unsigned gridCount = mode.width * mode.height;
    uint8_t raw[64];
    decodeISE(reversed128(block), 0, gridCount * (dual ? 2 : 1), mode.level, raw);
    uint8_t grid[2][64];
    for (unsigned i = 0; i < gridCount; ++i) {
        // Weights of the two planes alternate, so even entries belong to the first and odd ones to
        // the second.
        if (dual) {
            grid[0][i] = tb.weightUnquant[mode.level][raw[2 * i]];
            grid[1][i] = tb.weightUnquant[mode.level][raw[2 * i + 1]];
        } else {
            grid[0][i] = tb.weightUnquant[mode.level][raw[i]];
        }
    }
    const FootprintData::Infill* infill = infillTable(f, mode.width, mode.height);
    const uint8_t* shape = partitions > 1 ? partitionTable(f, partitions, seed) : nullptr;

    for (unsigned t = 0; t < texels; ++t) {
        const FootprintData::Infill& in = infill[t];
        // The factors sum to 16, so the rounded result stays within 0..64. Grid weights 0, 64, 0,
        // 64 with factors 6, 6, 2, 2 give 520 >> 4 = 32.
        const unsigned w0 = (grid[0][in.index[0]] * in.factor[0] + grid[0][in.index[1]] * in.factor[1] +
                             grid[0][in.index[2]] * in.factor[2] + grid[0][in.index[3]] * in.factor[3] + 8) >>
                            4;
        unsigned w1 = w0;
        if (dual) {
            w1 = (grid[1][in.index[0]] * in.factor[0] + grid[1][in.index[1]] * in.factor[1] +
                  grid[1][in.index[2]] * in.factor[2] + grid[1][in.index[3]] * in.factor[3] + 8) >>
                 4;
        }
        const int(*e)[4] = endpoints[shape ? shape[t] : 0];
        uint8_t* out = pixels + 4 * t;
        for (unsigned c = 0; c < 4; ++c) {
            const int w = int(c == plane2Component ? w1 : w0);
            // Weight 0 gives the first endpoint and 64 the second. Between 0 and 65535 a weight of
            // 32 gives 32768, whose top byte is 128.
            const int value = (e[0][c] * (64 - w) + e[1][c] * w + 32) >> 6;
            out[c] = uint8_t(value >> 8);
        }
    }
    return true;
}

}  // namespace

// Reads 16 bytes from block and writes blockWidth * blockHeight * 4 bytes without gaps between
// rows. False stands for an unsupported footprint as well as for a refused block.
bool decodeASTCBlock(uint8_t* pixels, const uint8_t* block, uint32_t blockWidth, uint32_t blockHeight) {
    const int index = footprintIndex(blockWidth, blockHeight);
    if (index < 0) {
        return false;
    }
    // Decode into a scratch tile so that a refused block leaves the caller's pixels untouched.
    uint8_t tile[12 * 12 * 4];
    if (!decodeBlock(tile, block, footprintData(index))) {
        return false;
    }
    std::memcpy(pixels, tile, size_t(blockWidth) * blockHeight * 4);
    return true;
}

// Decodes one row of blocks into an image and returns how many were refused. rows must not exceed
// blockHeight, since the lines are copied from a single decoded tile; it may be smaller at the
// image's lower edge.
uint32_t decodeASTCBlockRow(const uint8_t* blocks, uint32_t count, uint32_t blockWidth, uint32_t blockHeight,
                            uint8_t* out, uint32_t outPitch, uint32_t width, uint32_t rows) {
    const int index = footprintIndex(blockWidth, blockHeight);
    // An unsupported footprint clears the whole output and counts every block as failed; an empty
    // row clears it too and counts none.
    if (index < 0 || count == 0) {
        for (uint32_t r = 0; r < rows; ++r) {
            std::memset(out + uint64_t(r) * outPitch, 0, uint64_t(width) * 4);
        }
        return index < 0 ? count : 0;
    }
    FootprintData& f = footprintData(index);
    uint32_t failures = 0;
    uint8_t tile[12 * 12 * 4];
    for (uint32_t b = 0; b < count; ++b) {
        const uint32_t x0 = b * blockWidth;
        // Blocks that lie wholly to the right of the image are neither decoded nor counted.
        if (x0 >= width) {
            break;
        }
        // With width 10 and blocks 4 wide, the third block starts at 8 and contributes only two
        // columns.
        const uint32_t columns = width - x0 < blockWidth ? width - x0 : blockWidth;
        const bool ok = decodeBlock(tile, blocks + size_t(b) * 16, f);
        failures += ok ? 0 : 1;
        for (uint32_t r = 0; r < rows; ++r) {
            // The offsets are computed in 64 bits so that a large pitch cannot overflow 32.
            uint8_t* o = out + uint64_t(r) * outPitch + uint64_t(x0) * 4;
            if (ok) {
                std::memcpy(o, tile + r * blockWidth * 4, columns * 4);
            } else {
                // A refused block becomes transparent black, and the blocks after it are still
                // decoded.
                std::memset(o, 0, columns * 4);
            }
        }
    }
    return failures;
}
