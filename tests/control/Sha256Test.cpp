#include "control/Sha256.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The examples of FIPS 180-4 (one block, two blocks, a million bytes) and the empty message.
TEST(Sha256, GivesTheDigestsOfTheStandardsExamples) {
  EXPECT_EQ(Sha256::of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256::of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256::of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256::of(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Lengths around the padding's limits (55, 56 and 64 bytes) give the same digest whether the
// bytes come at once, one by one, or through a stream.
TEST(Sha256, GivesOneDigestHoweverTheBytesArrive) {
  // One byte short of a length field's room, and exactly one block.
  EXPECT_EQ(Sha256::of(std::string(55, 'a')),
            "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  EXPECT_EQ(Sha256::of(std::string(64, 'a')),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
  for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(i * 7 % 256);
    Sha256 pieces;
    for (char byte : bytes) pieces.update(&byte, 1);
    const std::string whole = Sha256::of(bytes);
    EXPECT_EQ(pieces.hexDigest(), whole) << length;
    std::istringstream stream(bytes);
    std::string streamed;
    ASSERT_TRUE(Sha256::ofStream(stream, streamed));
    EXPECT_EQ(streamed, whole) << length;
  }
}

}  // namespace
