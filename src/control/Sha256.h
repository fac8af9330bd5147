#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "MicrocosmExport.h"

// The SHA-256 digest (FIPS 180-4) of a byte sequence fed in pieces, for telling which script
// made a result folder. No library the project already depends on offers it.
class MICROCOSM_EXPORT Sha256 {
 public:
  Sha256();

  void update(const void* data, std::size_t length);
  void update(const std::string& bytes) { update(bytes.data(), bytes.size()); }
  // The digest as 64 lower-case hex digits; the object then starts a new digest.
  std::string hexDigest();

  static std::string of(const std::string& bytes);
  // Of everything the stream holds from its position on; false when reading it failed.
  static bool ofStream(std::istream& in, std::string& hex);

 private:
  void compressBlock(const unsigned char* block);
  void reset();

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> buffer_;
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes fed so far
};
