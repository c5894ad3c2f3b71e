#pragma once

// SHA-256 (FIPS 180-4), fed incrementally and read out as 64 lower-case
// hexadecimal digits, the one digest form the system prints, stores and
// compares.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace router {

struct Sha256 {
  std::array<uint32_t, 8> state;   // the running hash value H0..H7
  std::array<uint8_t, 64> buffer;  // the pending part of the current block
  uint64_t buffered = 0;           // bytes held in `buffer`, 0..63 between calls
  uint64_t length_bits = 0;        // everything appended, in bits, modulo 2^64

  Sha256();

  // Appends `size` bytes.
  void Update(const void* data, uint64_t size);
  // Appends the bytes of the text exactly as they are.
  void Update(std::string_view text);
  // Runs one 64-byte block through the compression function into `state`.
  void Compress(const uint8_t* block);
  // The digest of everything appended so far; the record is not changed, so
  // appending may continue afterwards.
  std::string Hexadecimal() const;
};

// The digest of one text.
std::string Sha256Hexadecimal(std::string_view text);

}  // namespace router
