// The GIF byte layout: block bytes, the header, the logical screen and image
// descriptors, and the colour tables their packed bytes announce. Every file
// that reads or writes GIF bytes takes them from here, the driver's and a
// host's alike (installed as kavgif/gifformat.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "abi/kavcall.h"

#ifdef __cplusplus
#include <cstring>
#endif

// Bytes that introduce or end blocks.
KAV_CONSTANT(uint8_t, GifExtensionIntroducer, 0x21);
KAV_CONSTANT(uint8_t, GifImageSeparator, 0x2C);
KAV_CONSTANT(uint8_t, GifTrailer, 0x3B);
KAV_CONSTANT(uint8_t, GifBlockTerminator, 0x00);

// The label byte after an extension introducer.
KAV_CONSTANT(uint8_t, GifLabelPlainText, 0x01);
KAV_CONSTANT(uint8_t, GifLabelGraphicControl, 0xF9);
KAV_CONSTANT(uint8_t, GifLabelComment, 0xFE);
KAV_CONSTANT(uint8_t, GifLabelApplication, 0xFF);

#ifdef __cplusplus
// How a stream whose last block is an image ends: the terminator of the
// image's data, then the trailer.
constexpr uint8_t GifImageStreamEnd[2] = {GifBlockTerminator, GifTrailer};
#endif

// A data sub-block holds at most this many bytes after its length byte.
KAV_CONSTANT(uint32_t, GifMaxSubBlockBytes, 255);

// The header: "GIF87a" or "GIF89a", then the 7-byte logical screen descriptor.
KAV_CONSTANT(size_t, GifSignatureSize, 6);
KAV_CONSTANT(size_t, GifHeaderSize, 13);

// An image descriptor after its separator: left, top, width, height, packed.
KAV_CONSTANT(size_t, GifImageDescriptorSize, 9);

// A colour table of 2^bits entries of three bytes, bits 1 to 8.
KAV_CONSTANT(int, GifMaxTableBits, 8);
KAV_CONSTANT(size_t, GifMaxColorTableBytes, 3u << GifMaxTableBits);

#ifdef __cplusplus
constexpr uint32_t GifColorTableBytes(int bits) { return 3u << bits; }
#endif

// Fields of the packed bytes. Both descriptors keep the table flag in bit 7
// and the table size (bits less one) in bits 0 to 2; the screen's colour
// resolution is in bits 4 to 6, the image's interlace flag in bit 6.
KAV_CONSTANT(uint8_t, GifPackedTable, 0x80);
KAV_CONSTANT(uint8_t, GifPackedInterlaced, 0x40);
KAV_CONSTANT(uint8_t, GifPackedResolution, 0x70);
KAV_CONSTANT(uint8_t, GifPackedTableSize, 0x07);
// The sort flags: bit 3 of the screen's packed byte, bit 5 of an image's.
KAV_CONSTANT(uint8_t, GifPackedScreenSorted, 0x08);
KAV_CONSTANT(uint8_t, GifPackedImageSorted, 0x20);

#ifdef __cplusplus
inline uint16_t GifRead16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void GifPut16(uint8_t *p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// "GIF87a" or "GIF89a" at the start of a header.
inline bool GifHasSignature(const uint8_t *header) {
    return std::memcmp(header, "GIF8", 4) == 0 && (header[4] == '7' || header[4] == '9') &&
           header[5] == 'a';
}
inline bool GifIs87a(const uint8_t *header) { return header[4] == '7'; }

// The colour table a packed byte (of either descriptor) announces.
struct GifColorTable {
    bool present = false;
    int bits = 1;  // of the size field, whether or not the table is present
    constexpr int Entries() const { return 1 << bits; }
    constexpr uint32_t Bytes() const { return GifColorTableBytes(bits); }
};
constexpr GifColorTable GifColorTableOf(uint8_t packed) {
    return {(packed & GifPackedTable) != 0, (packed & GifPackedTableSize) + 1};
}

// The LZW minimum code size an image of 2^bits colours is encoded with: a
// code size below 2 does not exist, so 1-bit images use 2.
constexpr int GifCodeSizeFor(int bits) { return bits == 1 ? 2 : bits; }

// The packed bits of a table of 2^bits entries (1 to 8).
constexpr uint8_t GifTablePacked(int bits) {
    return static_cast<uint8_t>(GifPackedTable | (bits - 1));
}

// The logical screen descriptor, bytes 6 to 12 of the header.
struct GifScreenDescriptor {
    static constexpr size_t Offset = GifSignatureSize;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t packed = 0;
    uint8_t background = 0;
    uint8_t aspect = 0;

    static GifScreenDescriptor Parse(const uint8_t *header) {
        const uint8_t *p = header + Offset;
        return {GifRead16(p), GifRead16(p + 2), p[4], p[5], p[6]};
    }
    void Store(uint8_t *header) const {
        uint8_t *p = header + Offset;
        GifPut16(p, width);
        GifPut16(p + 2, height);
        p[4] = packed;
        p[5] = background;
        p[6] = aspect;
    }
    GifColorTable Table() const { return GifColorTableOf(packed); }
    int ResolutionBits() const { return ((packed & GifPackedResolution) >> 4) + 1; }
    void SetResolutionBits(int bits) {
        packed = static_cast<uint8_t>((packed & ~GifPackedResolution) | ((bits - 1) << 4));
    }
};
#endif

// The aspect byte of a screen descriptor: 0 when not given, else a pixel's
// width over its height is (aspect + GifAspectOffset) / GifAspectDenominator.
KAV_CONSTANT(int, GifAspectOffset, 15);
KAV_CONSTANT(int, GifAspectDenominator, 64);

#ifdef __cplusplus
// The header as a whole: the version its signature names and the screen.
struct GifHeader {
    char signature[GifSignatureSize + 1] = {};  // "GIF87a" or "GIF89a", NUL ended
    GifScreenDescriptor screen;

    // False for bytes that start no GIF of a known version.
    static bool Parse(const uint8_t *bytes, size_t length, GifHeader &header) {
        if (length < GifHeaderSize || !GifHasSignature(bytes)) return false;
        std::memcpy(header.signature, bytes, GifSignatureSize);
        header.signature[GifSignatureSize] = '\0';
        header.screen = GifScreenDescriptor::Parse(bytes);
        return true;
    }
};

// An image descriptor, the 9 bytes after its separator.
struct GifImageDescriptor {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t packed = 0;

    static GifImageDescriptor Parse(const uint8_t *bytes) {
        return {GifRead16(bytes), GifRead16(bytes + 2), GifRead16(bytes + 4), GifRead16(bytes + 6),
                bytes[8]};
    }
    void Store(uint8_t *bytes) const {
        GifPut16(bytes, left);
        GifPut16(bytes + 2, top);
        GifPut16(bytes + 4, width);
        GifPut16(bytes + 6, height);
        bytes[8] = packed;
    }
    GifColorTable Table() const { return GifColorTableOf(packed); }
    bool Interlaced() const { return (packed & GifPackedInterlaced) != 0; }
};
#endif

// A graphic control block after its label: block size 4, packed fields,
// delay in hundredths of a second, transparent colour index, terminator.
KAV_CONSTANT(size_t, GifGraphicControlSize, 6);
// The whole block as it stands in a file: introducer, label, the above.
KAV_CONSTANT(int32_t, GifControlBlockBytes, 2 + 6);
KAV_CONSTANT(uint8_t, GifGraphicControlBlockSize, 4);

#ifdef __cplusplus
struct GifGraphicControl {
    static constexpr uint8_t TransparentFlag = 0x01;
    static constexpr uint8_t UserInputFlag = 0x02;
    static constexpr int DisposalShift = 2;
    static constexpr uint8_t DisposalMask = 0x07;  // after the shift
    uint8_t packed = 0;
    uint16_t delay = 0;
    uint8_t transparent = 0;

    // False for a block whose size byte or terminator breaks the block's
    // fixed shape: its fields then mean nothing.
    static bool Parse(const uint8_t *bytes, GifGraphicControl &out) {
        if (bytes[0] != GifGraphicControlBlockSize || bytes[5] != GifBlockTerminator) return false;
        out = {bytes[1], GifRead16(bytes + 2), bytes[4]};
        return true;
    }
    void Store(uint8_t *bytes) const {
        bytes[0] = GifGraphicControlBlockSize;
        bytes[1] = packed;
        GifPut16(bytes + 2, delay);
        bytes[4] = transparent;
        bytes[5] = GifBlockTerminator;
    }
    bool Transparent() const { return (packed & TransparentFlag) != 0; }
    bool UserInput() const { return (packed & UserInputFlag) != 0; }
    int Disposal() const { return (packed >> DisposalShift) & DisposalMask; }
    static constexpr uint8_t PackedOf(int disposal, bool userInput, bool transparent) {
        return static_cast<uint8_t>(((disposal & DisposalMask) << DisposalShift) |
                                    (userInput ? UserInputFlag : 0) | (transparent ? TransparentFlag : 0));
    }
};
#endif

// An application block after its label: block size 11, the 8-byte
// identifier and the 3-byte authentication code; then data sub-blocks.
KAV_CONSTANT(size_t, GifApplicationHeaderSize, 12);
KAV_CONSTANT(uint8_t, GifApplicationBlockSize, 11);

#ifdef __cplusplus
// The loop block: either identifier, then a sub-block of id 1 and the
// 16-bit loop count (0 loops forever).
constexpr const char *GifLoopIdentifiers[] = {"NETSCAPE2.0", "ANIMEXTS1.0"};
#endif
KAV_CONSTANT(uint8_t, GifLoopSubBlockId, 1);
KAV_CONSTANT(uint8_t, GifLoopSubBlockSize, 3);

#ifdef __cplusplus
inline bool GifIsLoopApplication(const uint8_t *header) {
    if (header[0] != GifApplicationBlockSize) return false;
    for (const char *id : GifLoopIdentifiers) {
        if (std::memcmp(header + 1, id, GifApplicationBlockSize) == 0) return true;
    }
    return false;
}
#endif
