/*
 * Computes a SHA-256 digest incrementally. update() copies bytes into a 64-byte buffer and
 * compresses each block as soon as it fills. hexDigest() pads the message through update(), so the
 * final blocks take the same path, then reads the eight state words and resets the object. of()
 * and ofStream() build a fresh object for a single digest.
 */
#include "control/Sha256.h"

#include <algorithm>
#include <cstring>

namespace {

// One constant per round, added in step t of the 64-round loop in compressBlock.
constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The eight state words every digest starts from; reset() copies them into state_.
constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Every call here passes n between 2 and 25, so neither shift reaches 32.
std::uint32_t rotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads four bytes most significant first: bytes 01 02 03 04 give 0x01020304.
std::uint32_t bigEndianWord(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

Sha256::Sha256() { reset(); }

void Sha256::reset() {
  std::memcpy(state_.data(), kInitialState, sizeof kInitialState);
  // Also drops any partial block left in the buffer.
  buffered_ = 0;
  length_ = 0;
}

void Sha256::update(const void* data, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Counts the bytes as they arrive, before buffering. hexDigest reads this total before its
  // padding adds to it.
  length_ += length;
  while (length > 0) {
    // Takes only what fits in the current block, so one large call loops block by block.
    const std::size_t taken = std::min(length, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes, taken);
    buffered_ += taken;
    bytes += taken;
    length -= taken;
    // A full block is compressed at once, so buffered_ stays below 64 between calls.
    if (buffered_ == buffer_.size()) {
      compressBlock(buffer_.data());
      buffered_ = 0;
    }
  }
}

void Sha256::compressBlock(const unsigned char* block) {
  std::uint32_t w[64];
  // The first 16 schedule words are the block read as big-endian words; the other 48 are mixed
  // from earlier words.
  for (int t = 0; t < 16; ++t) w[t] = bigEndianWord(block + 4 * t);
  for (int t = 16; t < 64; ++t) {
    const std::uint32_t s0 = rotateRight(w[t - 15], 7) ^ rotateRight(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 = rotateRight(w[t - 2], 17) ^ rotateRight(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  // Each round shifts the eight working values down by one; only a and e get new values.
  for (int t = 0; t < 64; ++t) {
    const std::uint32_t sum1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
    const std::uint32_t choice = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + sum1 + choice + kRoundConstants[t] + w[t];
    const std::uint32_t sum0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = sum0 + majority;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::uint32_t worked[8] = {a, b, c, d, e, f, g, h};
  // The working values are added to the state rather than replacing it.
  for (int i = 0; i < 8; ++i) state_[i] += worked[i];
}

// Padding: a 1 bit, zeros up to 56 bytes of the last block, then the length in bits.
std::string Sha256::hexDigest() {
  // Taken before the padding goes through update(), which would otherwise count the padding too.
  const std::uint64_t bits = length_ * 8;
  const unsigned char one = 0x80;
  update(&one, 1);
  const unsigned char zero = 0;
  while (buffered_ != 56) update(&zero, 1);
  unsigned char lengthBytes[8];
  // The bit count, most significant byte first, completes the last block and triggers its
  // compression.
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  update(lengthBytes, 8);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::uint32_t word : state_) {
    // Eight hex digits per word, high nibble first: 8 words give 64 digits.
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xf];
  }
  reset();
  return hex;
}

std::string Sha256::of(const std::string& bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hexDigest();
}

bool Sha256::ofStream(std::istream& in, std::string& hex) {
  Sha256 digest;
  char chunk[65536];
  // read() returns false on a short final chunk, so the gcount() test still hashes that remainder.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    digest.update(chunk, static_cast<std::size_t>(in.gcount()));
  }
  // Reaching end of stream sets only eof and fail, so the result is refused only for badbit.
  if (in.bad()) return false;
  hex = digest.hexDigest();
  return true;
}
