// Fixed-width integers in stored bytes, little- and big-endian: the store's records are
// little-endian; the image formats use both (a TIFF or EXIF block says which, PNG and HEIF boxes
// are big-endian). The caller guarantees that the bytes at p are within its buffer.
#ifndef GUISLA_STORE_BYTE_ORDER_H
#define GUISLA_STORE_BYTE_ORDER_H

#include <cstdint>

inline uint16_t GetU16LE(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32LE(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64LE(const uint8_t *p) {
    return static_cast<uint64_t>(GetU32LE(p)) | (static_cast<uint64_t>(GetU32LE(p + 4)) << 32);
}
inline int16_t GetI16LE(const uint8_t *p) {
    return static_cast<int16_t>(GetU16LE(p));
}
inline int32_t GetI32LE(const uint8_t *p) {
    return static_cast<int32_t>(GetU32LE(p));
}
inline int64_t GetI64LE(const uint8_t *p) {
    return static_cast<int64_t>(GetU64LE(p));
}

inline void PutU16LE(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32LE(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
inline void PutU64LE(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
inline uint16_t GetU16BE(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t GetU32BE(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t GetU64BE(const uint8_t *p) {
    return (static_cast<uint64_t>(GetU32BE(p)) << 32) | GetU32BE(p + 4);
}

#endif
