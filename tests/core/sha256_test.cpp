#include "core/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace router {
namespace {

TEST(Sha256Test, StandardVectorsAndBlockBoundaries) {
  struct Case {
    std::string message;
    const char* digest;
  };
  std::string all_bytes;
  for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
       "nopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      // 55 bytes finish in one block; 56 to 63 need a second one for the
      // length; 64 are compressed while appending.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
      {all_bytes, "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sha256Hexadecimal(c.message), c.digest) << c.message.size() << " bytes";
  }
}

TEST(Sha256Test, OneMillionAInRandomChunks) {
  const std::string million(1000000, 'a');
  const char* expected = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
  EXPECT_EQ(Sha256Hexadecimal(million), expected);
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint64_t> chunk(0, 200);
    Sha256 digest;
    uint64_t done = 0;
    while (done < million.size()) {
      const uint64_t size = std::min<uint64_t>(chunk(random), million.size() - done);
      digest.Update(million.data() + done, size);
      done += size;
    }
    EXPECT_EQ(digest.Hexadecimal(), expected) << "seed " << seed;
  }
}

TEST(Sha256Test, ReadingTheDigestDoesNotDisturbTheStream) {
  Sha256 digest;
  digest.Update("abc");
  digest.Update(nullptr, 0);  // nothing to append
  const Sha256 before = digest;
  EXPECT_EQ(digest.Hexadecimal(), Sha256Hexadecimal("abc"));
  EXPECT_EQ(digest.Hexadecimal(), Sha256Hexadecimal("abc"));
  EXPECT_EQ(digest.state, before.state);
  EXPECT_EQ(digest.buffered, before.buffered);
  EXPECT_EQ(digest.length_bits, 24u);
  digest.Update(std::string_view("def"));
  EXPECT_EQ(digest.Hexadecimal(), Sha256Hexadecimal("abcdef"));
  EXPECT_EQ(digest.Hexadecimal(), "bef57ec7f53a6d40beb640a780a639c83bc29ac8a9816f1fc6c5c6dcd93c4721");
}

TEST(Sha256Test, TextsKeepTheirBytes) {
  // Embedded zero bytes and line ends are hashed as they are.
  const std::string with_zero("a\0b\r\n", 5);
  EXPECT_NE(Sha256Hexadecimal(with_zero), Sha256Hexadecimal("ab\r\n"));
  Sha256 pieces;
  pieces.Update(with_zero.substr(0, 2));
  pieces.Update(with_zero.substr(2));
  EXPECT_EQ(pieces.Hexadecimal(), Sha256Hexadecimal(with_zero));
  const std::string digest = Sha256Hexadecimal(with_zero);
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace router
