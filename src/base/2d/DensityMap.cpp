/*
 * Stores a square bitmap of per-texel channel bits as 32 by 32 texel chunks, with the channels
 * split into bit ranges that are compressed separately. A chunk is constant, a palette with 1-bit
 * or 2-bit indices, or raw bits, and its get and set pointers match that form; a write that no
 * longer fits yields a wider chunk. The map must be configured with channels and ranges before
 * load, which unpacks a compressed file if needed, sizes the map and reads one record per chunk
 * and range. Files with a different range split are decoded and cut up again.
 */
#include "base/2d/DensityMap.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/Log.h"
#include "base/io/File.h"

namespace {

// One chunk is 32 * 32 texels, so each stored bit per element costs 1024 / 8 = 128 bytes. That is
// where the factor 128 further down comes from.
constexpr uint32_t elements = 1024;

// Reads four bytes at any byte offset; memcpy avoids an unaligned access. The read can run up to
// three bytes past the last element, which is why chunk data has 4 spare bytes at the end.
uint32_t loadWord(const std::vector<uint8_t>& data, uint32_t byte) {
    uint32_t w;
    std::memcpy(&w, data.data() + byte, 4);
    return w;
}

void storeWord(std::vector<uint8_t>& data, uint32_t byte, uint32_t w) { std::memcpy(data.data() + byte, &w, 4); }

// Width 32 needs its own case because shifting a 32-bit value by 32 is undefined. Width 3 gives 7
// and width 0 gives 0.
uint32_t fullMask(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

// Index bits of element e in a palette chunk.
uint32_t indexOf(const DensityMapChunk& chunk, uint32_t e) {
    // Bit position of the element: with 2 stored bits, element 5 starts at bit 10, so the word is
    // loaded from byte 1 and shifted right by 2.
    const uint32_t p = e * chunk.storedBits;
    return (loadWord(chunk.data, p >> 3) >> (p & 7)) & chunk.indexMask;
}

// Replaces only this element's index bits and puts the neighbours in the same word back unchanged.
void writeIndex(DensityMapChunk& chunk, uint32_t e, uint32_t index) {
    const uint32_t p = e * chunk.storedBits;
    const uint32_t w = loadWord(chunk.data, p >> 3);
    storeWord(chunk.data, p >> 3,
              ((index & chunk.indexMask) << (p & 7)) | (w & ~(uint32_t(chunk.indexMask) << (p & 7))));
}

// Setters may receive just some bits of an element, but palettes hold whole values, so the new
// bits are laid over the current value before comparing. Current 0b101 with shift 1, mask 1 and
// value 1 becomes 0b111.
uint32_t merged(const DensityMapChunk& chunk, uint32_t e, uint32_t shift, uint32_t mask, uint32_t value) {
    const uint32_t current = chunk.get(chunk, e, 0, fullMask(chunk.rangeWidth()));
    return ((mask & value) << shift) | (current & ~(mask << shift));
}

// Raw chunks can address the wanted bits directly, by adding shift to the element's bit position.
uint32_t getRaw(const DensityMapChunk& chunk, uint32_t e, uint32_t shift, uint32_t mask) {
    const uint32_t p = e * chunk.storedBits + shift;
    return (loadWord(chunk.data, p >> 3) >> (p & 7)) & mask;
}
uint32_t getConstant(const DensityMapChunk& chunk, uint32_t, uint32_t shift, uint32_t mask) {
    return (uint32_t(chunk.palette[0]) >> shift) & mask;
}
uint32_t getPalette(const DensityMapChunk& chunk, uint32_t e, uint32_t shift, uint32_t mask) {
    return (uint32_t(chunk.palette[indexOf(chunk, e)]) >> shift) & mask;
}

// Overwrites bits in place and never needs a wider form, so unlike the other setters it always
// returns the chunk it was given.
DensityMapChunk* setRaw(DensityMapChunk& chunk, uint32_t e, uint32_t shift, uint32_t mask, uint32_t value) {
    const uint32_t p = e * chunk.storedBits + shift;
    const uint32_t w = loadWord(chunk.data, p >> 3);
    storeWord(chunk.data, p >> 3, ((mask & value) << (p & 7)) | (w & ~(mask << (p & 7))));
    return &chunk;
}

// The next wider storage for a chunk of this kind and range width.
uint32_t nextStoredBits(const DensityMapChunk& chunk) {
    // Storage grows from 0 to 1 to 2 bits and then to the full width, skipping palettes that would
    // be no smaller than raw data. Width 8 goes 0, 1, 2, 8; width 2 goes 0, 1, 2, where the last
    // step is already raw.
    const uint32_t width = chunk.rangeWidth();
    if (chunk.storedBits == 0 && width >= 2) return 1;
    if (chunk.storedBits == 1 && width >= 3) return 2;
    return width;
}

// Copies the chunk into the next form and repeats the write there. If that write has to widen
// again, the intermediate copy is deleted. The original chunk is not deleted: whoever called set
// must compare the returned pointer with its own and then free the old chunk.
DensityMapChunk* widenAndSet(DensityMapChunk& chunk, uint32_t e, uint32_t shift, uint32_t mask, uint32_t value) {
    DensityMapChunk* wider = chunk.widen(nextStoredBits(chunk));
    DensityMapChunk* result = wider->set(*wider, e, shift, mask, value);
    if (result != wider) delete wider;
    return result;
}

// Writing the value the chunk already has everywhere costs nothing; a different value means the
// chunk is no longer constant.
DensityMapChunk* setConstant(DensityMapChunk& chunk, uint32_t e, uint32_t shift, uint32_t mask, uint32_t value) {
    if (merged(chunk, e, shift, mask, value) == chunk.palette[0]) return &chunk;
    return widenAndSet(chunk, e, shift, mask, value);
}

// Looks for the merged value among the entries in use, then takes the free second entry, and
// widens only when a third value turns up. A chunk just widened from a constant has one entry, so
// its first write lands in the free slot.
DensityMapChunk* setPalette1(DensityMapChunk& chunk, uint32_t e, uint32_t shift, uint32_t mask, uint32_t value) {
    const uint32_t m = merged(chunk, e, shift, mask, value);
    if (m == chunk.palette[0]) {
        writeIndex(chunk, e, 0);
    } else if (chunk.paletteCount == 2 && m == chunk.palette[1]) {
        writeIndex(chunk, e, 1);
    } else if (chunk.paletteCount == 1) {
        chunk.palette[1] = uint16_t(m);
        chunk.paletteCount = 2;
        writeIndex(chunk, e, 1);
    } else {
        return widenAndSet(chunk, e, shift, mask, value);
    }
    return &chunk;
}

// Same scheme with up to four entries; the fifth distinct value forces raw storage. Entries are
// not dropped when their last element changes, so they keep occupying a slot.
DensityMapChunk* setPalette2(DensityMapChunk& chunk, uint32_t e, uint32_t shift, uint32_t mask, uint32_t value) {
    const uint32_t m = merged(chunk, e, shift, mask, value);
    for (uint32_t i = 0; i < chunk.paletteCount; ++i) {
        if (chunk.palette[i] == m) {
            writeIndex(chunk, e, i);
            return &chunk;
        }
    }
    if (chunk.paletteCount < 4) {
        chunk.palette[chunk.paletteCount] = uint16_t(m);
        writeIndex(chunk, e, chunk.paletteCount++);
        return &chunk;
    }
    return widenAndSet(chunk, e, shift, mask, value);
}

// Must run after storedBits and extraBits are set. Raw is tested first, so a range of 0 bits,
// where both are 0, gets the raw functions and not the constant ones.
void chooseFunctions(DensityMapChunk& chunk) {
    if (chunk.extraBits == 0) {
        chunk.get = getRaw;
        chunk.set = setRaw;
    } else if (chunk.storedBits == 0) {
        chunk.get = getConstant;
        chunk.set = setConstant;
    } else {
        chunk.get = getPalette;
        chunk.set = chunk.storedBits == 1 ? setPalette1 : setPalette2;
    }
}

}  // namespace

// Builds a chunk with all data bits zero, so palette elements start on entry 0. The caller owns
// the result and must delete it.
DensityMapChunk* DensityMapChunk::create(uint32_t indexBits, uint32_t rangeWidth, const uint16_t* palette,
                                         uint32_t count) {
    auto* chunk = new DensityMapChunk;
    // Up to 2 is taken as a palette index width, and anything larger means raw at the full range
    // width. If the index width equals the range width the chunk is raw as well, and the palette
    // is ignored.
    const uint32_t stored = indexBits <= 2 ? indexBits : rangeWidth;
    chunk->storedBits = uint8_t(stored);
    chunk->data.assign(stored * 128 + 4, 0);
    if (stored == rangeWidth) {
        chunk->extraBits = 0;
    } else {
        chunk->extraBits = uint8_t(rangeWidth - stored);
        chunk->indexMask = uint8_t((1u << stored) - 1);
        chunk->paletteCount = uint8_t(std::min<uint32_t>(count, 4));
        for (uint32_t i = 0; i < chunk->paletteCount; ++i) chunk->palette[i] = palette[i];
    }
    chooseFunctions(*chunk);
    return chunk;
}

// Returns a new chunk with the same contents and leaves this one alone. storedBits and extraBits
// still add up to the same range width afterwards.
DensityMapChunk* DensityMapChunk::widen(uint32_t newStoredBits) const {
    const uint32_t width = rangeWidth();
    auto* wider = new DensityMapChunk;
    wider->storedBits = uint8_t(newStoredBits);
    wider->extraBits = uint8_t(width - newStoredBits);
    wider->data.assign(newStoredBits * 128 + 4, 0);
    if (wider->extraBits != 0) {
        wider->indexMask = uint8_t((1u << newStoredBits) - 1);
        wider->paletteCount = paletteCount;
        std::memcpy(wider->palette, palette, sizeof palette);
    }
    chooseFunctions(*wider);
    const uint32_t mask = fullMask(width);
    for (uint32_t e = 0; e < elements; ++e) {
        // The palette was copied unchanged, so carrying over the indices keeps each value. The
        // target form decides: raw storage has no palette and needs the decoded values instead.
        if (wider->extraBits != 0) {
            // A palette chunk keeps each element's palette index (a constant chunk's is 0).
            writeIndex(*wider, e, storedBits ? indexOf(*this, e) : 0);
        } else {
            setRaw(*wider, e, 0, mask, get(*this, e, 0, mask));
        }
    }
    return wider;
}

// Reads only the description at the start of a map file. rangeStarts needs room for maxRanges - 1
// entries; it receives the starts after the first range, in the form configure expects, and stays
// untouched when there is one range.
bool DensityMap::readHeader(File& file, uint32_t& width, uint32_t& height, uint32_t& channels, uint32_t& maxBpp,
                            uint32_t& chunkSize, uint32_t& ranges, uint32_t* rangeStarts) {
    uint8_t head[8];
    if (file.read(head, 8) != 8) return false;
    const bool current = std::memcmp(head, "!MDF", 4) == 0;
    if (!current && std::memcmp(head, "FDM ", 4) != 0) return false;
    // A side of 2^31 texels or more cannot be described.
    if (uint32_t(head[4]) + head[5] >= 31) return false;
    // The header stores powers of two: 3 for the chunks per row and 5 for the chunk side give 1 <<
    // 8 = 256 texels with chunks of 32.
    width = height = 1u << (head[4] + head[5]);
    chunkSize = 1u << head[5];
    maxBpp = head[6];
    channels = head[7];
    ranges = 1;
    // The "FDM " form ends here, without a range count, and is reported as having a single range.
    if (!current) return true;
    uint8_t count;
    if (file.read(&count, 1) != 1 || count > maxRanges) return false;
    ranges = count;
    if (count > 1) {
        uint8_t starts[maxRanges - 1];
        if (file.read(starts, count - 1) != int32_t(count - 1)) return false;
        for (uint32_t i = 0; i + 1 < count; ++i) rangeStarts[i] = starts[i];
    }
    return true;
}

// Lower bound for the file size, from the two bytes that open a record. A 1024 texel map with
// chunks of 32 and one range has 32 * 32 records, so at least 2048 bytes. The 64-bit arithmetic
// keeps large sides from overflowing.
uint64_t DensityMap::smallestRecordBytes(uint32_t width, uint32_t chunkSize, uint32_t rangeCount) {
    const uint64_t chunksPerRow = chunkSize ? std::max<uint64_t>(1, width / chunkSize) : 1;
    return chunksPerRow * chunksPerRow * rangeCount * 2;
}

// Fixes how channel bits are divided: 8 channels with a single start of 3 give bits 0 to 2 (mask
// 7) and bits 3 to 7 (mask 31). Call it before setSize or load, since the chunk table is laid out
// by rangeCount and would be indexed wrongly if that changed later.
bool DensityMap::configure(uint32_t channels, uint32_t ranges_, const uint32_t* starts) {
    if (channels > maxChannels || ranges_ < 1 || ranges_ > maxRanges) return false;
    channelCount = channels;
    rangeCount = ranges_;
    ranges[0].firstBit = 0;
    for (uint32_t i = 1; i < rangeCount; ++i) {
        // starts leaves out the first range, which begins at bit 0, hence i - 1. The limit of 31
        // keeps later shifts by firstBit within 32 bits.
        ranges[i].firstBit = std::min(starts[i - 1], 31u);
        const uint32_t width =
            ranges[i].firstBit > ranges[i - 1].firstBit ? ranges[i].firstBit - ranges[i - 1].firstBit : 0;
        ranges[i - 1].mask = fullMask(width);
        if (width == 0) LOG_WARNING("DensityMap has a 0-bit compression range; check the range starts of the map\n");
    }
    const uint32_t last = rangeCount - 1;
    const uint32_t lastWidth = channelCount > ranges[last].firstBit ? channelCount - ranges[last].firstBit : 0;
    ranges[last].mask = fullMask(lastWidth);
    // A last range that begins at or after the channel count holds no bits and is dropped, but one
    // range always remains.
    if (lastWidth == 0 && rangeCount > 1) --rangeCount;
    for (uint32_t bit = 0; bit < maxChannels; ++bit) {
        uint32_t range = 0;
        // The last match wins, so a channel belongs to the highest range that starts at or below
        // it.
        for (uint32_t r = 0; r < rangeCount; ++r) {
            if (ranges[r].firstBit <= bit) range = r;
        }
        channelRange[bit] = range;
    }
    return true;
}

// The table owns its chunks through plain pointers; empty slots are null, which delete accepts.
void DensityMap::clearChunks() {
    for (DensityMapChunk* chunk : chunks) delete chunk;
    chunks.clear();
}

// Drops the current contents and leaves a table of empty slots. side must be a power of two,
// because the masks and shifts derived from it replace division. For 256, sizeLog2 is 8,
// chunkShift 3 and chunkCount 1 << 6 = 64.
void DensityMap::setSize(uint32_t side) {
    sizeLog2 = 0;
    while ((side >> sizeLog2) > 1) ++sizeLog2;
    size = side;
    sizeMask = side - 1;
    // A map smaller than 32 texels still gets one whole chunk, of which only a corner is used.
    chunkShift = sizeLog2 >= 5 ? sizeLog2 - 5 : 0;
    chunksPerRow = 1u << chunkShift;
    chunksPerRowMask = chunksPerRow - 1;
    chunkCount = sizeLog2 >= 5 ? 1u << (2 * sizeLog2 - 10) : 1;
    chunkCountMask = chunkCount - 1;
    clearChunks();
    chunks.assign(size_t(chunkCount) * rangeCount, nullptr);
}

// Finds the chunk from the high coordinate bits and the element from the low five. In a 256 texel
// map, x 40 and y 70 give chunk (2 << 3) + 1 = 17 and element 6 * 32 + 8 = 200. The parts from the
// ranges are then shifted into place and joined.
uint32_t DensityMap::texel(uint32_t x, uint32_t y) const {
    const uint32_t c = ((y >> 5) << chunkShift) + (x >> 5);
    const uint32_t e = (y & 31) * 32 + (x & 31);
    uint32_t value = 0;
    for (uint32_t r = 0; r < rangeCount; ++r) {
        const size_t at = size_t(c) * rangeCount + r;
        // An empty slot or a position outside the table contributes zero bits.
        if (at >= chunks.size() || !chunks[at]) continue;
        const DensityMapChunk* chunk = chunks[at];
        value |= chunk->get(*chunk, e, 0, ranges[r].mask) << ranges[r].firstBit;
    }
    return value;
}

uint32_t DensityMap::rangeWidth(uint32_t r) const {
    const uint32_t end = r + 1 < rangeCount ? ranges[r + 1].firstBit : channelCount;
    return end > ranges[r].firstBit ? end - ranges[r].firstBit : 0;
}

// Accepts both the plain format and a wrapper of signature, 4-byte little-endian length and zlib
// stream. Input under 8 bytes skips the signature test and is refused by loadPlain.
bool DensityMap::load(const uint8_t* data, uint64_t size_) {
    if (size_ >= 8 && std::memcmp(data, "ZMDF", 4) == 0) {
        const uint32_t length =
            uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
        // Chunk records are at least two bytes, so a map of this configuration cannot inflate to
        // more than its full raw size; a larger stated length is refused before allocating.
        uLongf produced = length;
        // The ceiling is a fixed 256 << 20 bytes. Anything above it, like a failed allocation,
        // leaves the pointer null and shares the error path below.
        std::unique_ptr<uint8_t[]> inflated(length <= (256u << 20) ? new (std::nothrow) uint8_t[length ? length : 1]
                                                                   : nullptr);
        if (!inflated || uncompress(inflated.get(), &produced, data + 8, uLong(size_ - 8)) != Z_OK) {
            LOG_ERROR("Error: Failed to decompress DMAPZ file\n");
            return false;
        }
        // uncompress has replaced produced with the real output size, which may be less than the
        // stated length. The buffer dies on return, so loadPlain has to copy what it keeps, and it
        // does.
        return loadPlain(inflated.get(), produced);
    }
    return loadPlain(data, size_);
}

bool DensityMap::loadPlain(const uint8_t* data, uint64_t total) {
    if (total < 9 || std::memcmp(data, "!MDF", 4) != 0) {
        LOG_ERROR("Error: DMAP file has bad signature\n");
        return false;
    }
    const uint32_t chunkCountLog2 = data[4], chunkSizeLog2 = data[5], maxBpp = data[6], channels = data[7];
    const uint32_t fileRanges = data[8];
    uint64_t at = 9;
    // Logs how far the data would have to reach and always returns false, so checks can return its
    // result directly. The clamp is there because the message prints 32-bit numbers.
    auto corrupted = [&](uint64_t reached) {
        LOG_ERROR("DMAP file is corrupted (read %u bytes should be %u\n",
                  uint32_t(std::min<uint64_t>(reached, 0xFFFFFFFFu)), uint32_t(total));
        return false;
    };
    if (chunkSizeLog2 != 5) {
        LOG_ERROR("Error: DMAP file has wrong chunk size (%u should be %u) \n", chunkSizeLog2, 5u);
        return false;
    }
    if (maxBpp > 2) {
        LOG_ERROR("Error: DMAP file has bad max bpp (%u should be %u) \n", maxBpp, 2u);
        return false;
    }
    // The channel count has to match exactly; only a different division into ranges can be
    // converted.
    if (channels != channelCount) {
        LOG_ERROR("Error: DMAP file has wrong number of channels (%u should be %u)\n", channels, channelCount);
        return false;
    }
    bool convert = false;
    if (fileRanges != rangeCount) {
        if (fileRanges == 0 || fileRanges > std::min(channelCount, maxRanges)) {
            LOG_ERROR("Error: DMAP file has invalid number of compression ranges (%u)\n", fileRanges);
            return false;
        }
        LOG_WARNING(
            "Warning: DMAP file has wrong number of compression ranges (%u  should be %u). Converting format.\n",
            fileRanges, rangeCount);
        convert = true;
    }
    if (total - at < fileRanges - 1) return corrupted(at + fileRanges - 1);
    uint32_t fileStarts[maxRanges] = {};
    for (uint32_t i = 1; i < fileRanges; ++i) {
        fileStarts[i] = data[at++];
        // The comparison is valid only while both range counts are equal, which convert being
        // false guarantees. One differing start is enough to rebuild the whole map.
        if (!convert && fileStarts[i] != ranges[i].firstBit) {
            LOG_WARNING("Warning: DMAP file has wrong compression channel %u (%u should be %u)\n", i - 1, fileStarts[i],
                        ranges[i].firstBit);
            convert = true;
        }
    }
    // A side of 2^31 texels or more cannot be described; every chunk record takes at least two
    // bytes, so a map with more records than the file has bytes is refused before allocating.
    if (chunkCountLog2 + 5 >= 31) return corrupted(total + 1);
    const uint64_t side = 32ull << chunkCountLog2;
    const uint64_t records = (side / 32) * (side / 32) * fileRanges;
    // With chunkCountLog2 at most 25 the product stays far inside 64 bits, so the comparison
    // cannot be fooled by overflow.
    if (records * 2 > total - at) return corrupted(at + records * 2);
    // From here on the previous contents are gone. Failures above leave the old map intact, while
    // later ones leave a map with some or all slots empty, which read as zero.
    setSize(uint32_t(side));

    // Repeated starts and an empty last range are legal (such ranges are 0 bits wide); only a start
    // that would shift a 32-bit value past its end is not.
    for (uint32_t i = 1; i < fileRanges; ++i) {
        if (fileStarts[i] >= 32) return corrupted(at);
    }
    // Bit ranges as the file defines them, needed to decode its records when they differ from the
    // map's own.
    uint32_t fileFirst[maxRanges] = {}, fileWidth[maxRanges] = {};
    for (uint32_t r = 0; r < fileRanges; ++r) {
        fileFirst[r] = fileStarts[r];
        const uint32_t end = r + 1 < fileRanges ? fileStarts[r + 1] : channelCount;
        fileWidth[r] = end > fileFirst[r] ? end - fileFirst[r] : 0;
    }
    // One record into a new chunk of the given range width; false (with the report) when it is
    // damaged or reaches past the data.
    auto readRecord = [&](uint32_t width, DensityMapChunk*& out) {
        // A record is the stored bits h, the palette count n, n 16-bit entries and 128 * h data
        // bytes. With h 1 and n 2 that is 2 + 4 + 128 = 134 bytes; a constant chunk with one entry
        // takes 4. Each part is checked before it is read.
        if (total - at < 2) return corrupted(at + 2);
        const uint32_t h = data[at], n = data[at + 1];
        at += 2;
        if (n > 4) return corrupted(at);
        if (total - at < 2ull * n) return corrupted(at + 2ull * n);
        uint16_t palette[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        for (uint32_t i = 0; i < n; ++i) palette[i] = uint16_t(data[at + 2 * i] | data[at + 2 * i + 1] << 8);
        at += 2ull * n;
        // A raw record must hold exactly its range's bits.
        if ((h > 2 || h == width) && h != width) return corrupted(at);
        if (total - at < 128ull * h) return corrupted(at + 128ull * h);
        out = DensityMapChunk::create(h, width, palette, n);
        std::memcpy(out->data.data(), data + at, 128ull * h);
        at += 128ull * h;
        return true;
    };

    if (!convert) {
        for (uint32_t c = 0; c < chunkCount; ++c) {
            for (uint32_t r = 0; r < rangeCount; ++r) {
                const uint32_t width = rangeWidth(r);
                // The chunk goes straight into its slot, so the table owns it at once and an early
                // return leaks nothing.
                if (!readRecord(width, chunks[size_t(c) * rangeCount + r])) return false;
            }
        }
    } else {
        for (uint32_t c = 0; c < chunkCount; ++c) {
            // Chunks in the file's layout are needed only until the values are decoded; unique_ptr
            // also frees them if a later record is damaged.
            std::vector<std::unique_ptr<DensityMapChunk>> temporaries(fileRanges);
            for (uint32_t r = 0; r < fileRanges; ++r) {
                DensityMapChunk* chunk = nullptr;
                if (!readRecord(fileWidth[r], chunk)) return false;
                temporaries[r].reset(chunk);
            }
            // Full channel values put together from the file's ranges, so that they can be cut
            // again along the map's ranges whatever the two splits are.
            std::vector<uint32_t> values(elements, 0);
            for (uint32_t e = 0; e < elements; ++e) {
                for (uint32_t r = 0; r < fileRanges; ++r) {
                    values[e] |= temporaries[r]->get(*temporaries[r], e, 0, fullMask(fileWidth[r])) << fileFirst[r];
                }
            }
            for (uint32_t r = 0; r < rangeCount; ++r) {
                const uint32_t width = rangeWidth(r);
                uint16_t distinct[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
                uint32_t found = 0;
                // Collects up to four distinct values and stops at the fifth, because by then the
                // chunk is bound to be raw.
                for (uint32_t e = 0; e < elements && found < 5; ++e) {
                    const uint32_t part = (values[e] >> ranges[r].firstBit) & ranges[r].mask;
                    bool seen = false;
                    for (uint32_t i = 0; i < std::min(found, 4u); ++i) seen = seen || distinct[i] == part;
                    if (seen) continue;
                    if (found < 4) distinct[found] = uint16_t(part);
                    ++found;
                }
                // Picks the smallest form that holds the values: one needs no index, two need 1
                // bit, three or four need 2. A range of w bits has at most 2^w values, so h never
                // exceeds the width.
                const uint32_t h = found <= 1 ? 0 : found == 2 ? 1 : found <= 4 ? 2 : width;
                DensityMapChunk* chunk = DensityMapChunk::create(h, width, distinct, found <= 4 ? found : 0);
                for (uint32_t e = 0; e < elements; ++e) {
                    // set may hand back a different chunk, in which case the old one is freed
                    // here, as its contract asks.
                    DensityMapChunk* result =
                        chunk->set(*chunk, e, 0, ranges[r].mask, (values[e] >> ranges[r].firstBit) & ranges[r].mask);
                    if (result != chunk) {
                        delete chunk;
                        chunk = result;
                    }
                }
                chunks[size_t(c) * rangeCount + r] = chunk;
            }
        }
    }
    // Leftover bytes do not spoil the records already read, so they only cause a warning.
    if (at < total) LOG_WARNING("Warning: DMAP file is too large\n");
    return true;
}
