// Shared tables of the .pt1 format (decoder and encoder).
//
// Header, all fields 32-bit little-endian:
//   0  type: 0 LZSS blue/green/red, 1 LZSS grey, 2 predictive bit code; above 2 rejected
//   4  transparent colour 0x00RRGGBB     8  x     12  y     16  width     20  height
//  24  reserved (8 bytes)               32  data
//
// LZSS (types 0 and 1): the bare stream of archive/lzss.h (no container header), with the
// same ring and start window.
//
// Type 2: the first pixel as three bytes blue, green, red, then a bit stream (bits from the
// lowest of each byte) with one code per pixel; codes in reading order:
//   first row:          1 left        01 left+delta   00 raw (24 bits, blue lowest)
//   first column:       1 up          01 up+delta     00 raw
//   other pixels:       1 med+delta   01 med          0011 left      0001 raw
//                       0010 left+delta  000000 up-left  000001 up
//                       000010 up-left+delta  000011 up+delta
// med = left + up - up-left; a delta is one delta code per channel (blue, green, red); all
// arithmetic per byte modulo 256.
#pragma once

#include <array>
#include <cstdint>

namespace graphics::pt1 {

inline constexpr int kHeaderSize = 32;

// Delta codes, bits in reading order. The decoder walks the same prefix code by hand; the
// tests check it against this table.
struct DeltaCode {
  int value;
  const char* bits;
};
inline constexpr DeltaCode kDeltaCodes[] = {
    {0, "1"},           {-1, "001"},           {1, "010"},           {-2, "0111"},
    {2, "0110"},        {-3, "0001"},          {3, "0000111"},       {-4, "0000110"},
    {4, "0000101"},     {-5, "0000100"},       {5, "0000011"},       {-6, "0000010"},
    {6, "0000001"},     {-7, "000000011"},     {7, "000000010"},     {-8, "000000001"},
    {8, "00000000011"}, {-9, "00000000010"},   {9, "00000000001"},   {-10, "0000000000011"},
    {10, "0000000000010"}, {-11, "0000000000001"}, {11, "000000000000011"},
    {-12, "000000000000010"}, {12, "000000000000001"}, {-13, "000000000000000"},
};
inline constexpr int kMinDelta = -13, kMaxDelta = 12;

// Pixel codes of type 2, in reading order.
inline constexpr const char* kFirstRowLeft = "1";
inline constexpr const char* kFirstRowLeftDelta = "01";
inline constexpr const char* kFirstRowRaw = "00";
inline constexpr const char* kMedDelta = "1";
inline constexpr const char* kMed = "01";
inline constexpr const char* kLeft = "0011";
inline constexpr const char* kRaw = "0001";
inline constexpr const char* kLeftDelta = "0010";
inline constexpr const char* kUpLeft = "000000";
inline constexpr const char* kUp = "000001";
inline constexpr const char* kUpLeftDelta = "000010";
inline constexpr const char* kUpDelta = "000011";

}  // namespace graphics::pt1
