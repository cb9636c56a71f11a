/*
 * Checks the hashing, Base64, AES and DES helpers against published vectors, libcrypto's own DES
 * and round trips. DesCore is tested in two forms: with both options on it must equal standard
 * DES, while a default-built one is the password variant, which must differ from it. The codes of
 * that variant are pinned as literals. The DES class keeps a key and IV between calls, so the test
 * that sets them clears them first and last. Bad input is reported in two ways, by an empty
 * optional or by an exception, and the tests fix which call does which.
 */
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <sys/stat.h>

#include <cstring>
#include <random>
#include <regex>
#include <string>

#include "engine/core/Log.h"
#include "net/Base64.h"
#include "net/DES.h"
#include "net/DESAlgorithmNew.h"
#include "net/EncryptUtils.h"
#include "net/MD5Utils.h"
#include "net/StringHelper.h"
#include "tests/support/temp_dir.h"

namespace {
using emberlyn::Bytes;
using emberlyn::DESAlgorithmNew;
using emberlyn::DesCore;
using emberlyn::EncryptUtils;
using emberlyn::Quillet::StringHelper;

// Uses a helper that is itself tested below, so a fault in HexToBytes also shows up as failures in
// the AES and DES tests.
Bytes Hex(const std::string& h) { return StringHelper::HexToBytes(h); }

// The text and the byte entry points must agree on lower-case hex. The last two inputs, 62 and 80
// bytes, exceed the 55 that fit with MD5's padding into one 64-byte block, so they cover hashing
// over two blocks.
TEST(WireCrypto, Md5Rfc1321Suite) {
  struct Case {
    std::string in, md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncryptUtils::HashToMD5Hex(c.in), c.md5);
    EXPECT_EQ(emberlyn::MD5Utils::Encrypt(emberlyn::AsBytes(c.in)), c.md5);
  }
}

TEST(WireCrypto, FileMd5ReadsReadOnlyFilesAndFailsCleanly) {
  emberlyn::testing::TempDir dir;
  auto path = dir / "f.bin";
  emberlyn::testing::WriteFile(path, "abc");
  ::chmod(path.c_str(), 0444);
  EXPECT_EQ(EncryptUtils::GetFileMd5(path.string()), "900150983cd24fb0d6963f7d28e17f72");
  // Opened after the successful read, so the error line can only come from the missing file.
  engine::LogCapture log;
  EXPECT_EQ(EncryptUtils::GetFileMd5((dir / "missing").string()), std::nullopt);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "GetFileMd5() fail, error:"));
}

TEST(WireCrypto, Base64Rfc4648) {
  struct Case {
    std::string raw, b64;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncryptUtils::EncodeBase64(c.raw), c.b64);
    EXPECT_EQ(EncryptUtils::DecodeBase64(c.b64), c.raw);
  }
  // Each byte value once, starting with zero: code that took the text as a C string would lose
  // everything.
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  EXPECT_EQ(EncryptUtils::DecodeBase64(EncryptUtils::EncodeBase64(all)), all);
  // Line breaks inside the text are skipped, but other stray characters are not. The bad inputs
  // below are a short group, a lone digit (6 bits, less than a byte), a foreign character, padding
  // in front and data after padding.
  EXPECT_EQ(EncryptUtils::DecodeBase64("Zm9v\r\nYmFy"), "foobar");
  for (const char* bad : {"Zg=", "Z===", "Zm9v!A==", "=Zm9", "Zg==Zg=="})
    EXPECT_THROW(EncryptUtils::DecodeBase64(bad), emberlyn::Base64Error) << bad;
}

TEST(WireCrypto, AesEcbPkcs7) {
  // FIPS-197 appendix C.1 as the first block.
  std::string key, plain;
  // The key is 00 01 .. 0F and the text 00 11 .. FF, since 15 * 0x11 is 255.
  for (int i = 0; i < 16; ++i) key += char(i);
  for (int i = 0; i < 16; ++i) plain += char(i * 0x11);
  auto enc = EncryptUtils::EncryptStr(plain, key);
  ASSERT_TRUE(enc);
  Bytes cipher = emberlyn::Base64Decode(*enc);
  ASSERT_EQ(cipher.size(), 32u);  // a whole block of padding follows
  // Only the first block has a published value; the second is the encrypted padding.
  EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
  EXPECT_EQ(EncryptUtils::DecryptStr(*enc, key), plain);

  // The key length picks AES-128, AES-192 or AES-256. The text is 11 bytes in UTF-8, so it also
  // covers a partly filled block.
  for (std::string k : {std::string(16, 'k'), std::string(24, 'k'), std::string(32, 'k')}) {
    auto e = EncryptUtils::EncryptStr("秘密 text", k);
    ASSERT_TRUE(e) << k.size();
    EXPECT_EQ(EncryptUtils::DecryptStr(*e, k), "秘密 text");
  }

  engine::LogCapture log;
  // Four different failures: a 10-byte key, no text, text that is not Base64, and 5 decoded bytes
  // where whole 16-byte blocks are needed. Each must return nullopt and log one error, and no line
  // may show the key.
  EXPECT_EQ(EncryptUtils::EncryptStr("x", "0123456789"), std::nullopt);
  EXPECT_EQ(EncryptUtils::EncryptStr(std::nullopt, key), std::nullopt);
  EXPECT_EQ(EncryptUtils::DecryptStr("not base64!", key), std::nullopt);
  EXPECT_EQ(EncryptUtils::DecryptStr(EncryptUtils::EncodeBase64("short"), key), std::nullopt);
  EXPECT_EQ(log.lines(engine::LogType::Error).size(), 4u);
  EXPECT_FALSE(log.Contains(key));
}

// Standard switches: published vectors and libcrypto's own DES on random input.
TEST(WireCrypto, DesCoreStandardSwitches) {
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
  };
  for (const auto& c : cases) {
    DesCore core(DesCore::Options{true, true});
    core.SetKey(Hex(c.key));
    Bytes block = Hex(c.plain);
    core.EncryptBlock(block.data());
    EXPECT_EQ(block, Hex(c.cipher)) << c.key;
    // Blocks are changed in place, so this starts from the cipher text just checked and must bring
    // back the plain text.
    core.DecryptBlock(block.data());
    EXPECT_EQ(block, Hex(c.plain)) << c.key;
  }
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  for (int i = 0; i < 50; ++i) {
    Bytes key(8), block(8);
    for (auto& b : key) b = uint8_t(rng());
    for (auto& b : block) b = uint8_t(rng());
    DES_cblock k, in, out;
    std::memcpy(k, key.data(), 8);
    std::memcpy(in, block.data(), 8);
    DES_key_schedule ks;
    // Random keys rarely have the odd parity that the checked call demands, hence the unchecked
    // one.
    DES_set_key_unchecked(&k, &ks);
    DES_ecb_encrypt(&in, &out, &ks, DES_ENCRYPT);
    DesCore core(DesCore::Options{true, true});
    core.SetKey(key);
    core.EncryptBlock(block.data());
    EXPECT_EQ(0, std::memcmp(block.data(), out, 8));
  }
}

TEST(WireCrypto, DesClassCbcMatchesLibcryptoAndNeedsCallerKey) {
  // The key and IV are static and may be left from elsewhere; without this the nullopt below would
  // not prove that a key is required.
  emberlyn::DES::ClearKeyAndIV();
  EXPECT_EQ(emberlyn::DES::Encrypt(std::string_view("text")), std::nullopt);
  EXPECT_THROW(emberlyn::DES::SetStringKey("short"), std::invalid_argument);

  const Bytes key = Hex("0123456789ABCDEF"), iv = Hex("1234567890ABCDEF");
  // Lengths 0, 7, 8 and 24 give 8, 1, 8 and 8 bytes of padding.
  for (std::string plain : {"", "1234567", "12345678", "Now is the time for all "}) {
    auto c = emberlyn::DES::Encrypt(emberlyn::ByteView(key), emberlyn::ByteView(iv), plain);
    ASSERT_TRUE(c);
    Bytes padded(plain.begin(), plain.end());
    // Always 1 to 8, never 0: "12345678" gets a whole extra block, so the last byte can always be
    // read as the padding count.
    size_t pad = 8 - padded.size() % 8;
    padded.insert(padded.end(), pad, uint8_t(pad));
    Bytes expected(padded.size());
    DES_cblock k, v;
    std::memcpy(k, key.data(), 8);
    // DES_ncbc_encrypt writes the last cipher block back into its IV argument, so each round needs
    // a fresh copy.
    std::memcpy(v, iv.data(), 8);
    DES_key_schedule ks;
    DES_set_key_unchecked(&k, &ks);
    DES_ncbc_encrypt(padded.data(), expected.data(), long(padded.size()), &ks, &v, DES_ENCRYPT);
    EXPECT_EQ(*c, expected) << plain;
    EXPECT_EQ(emberlyn::DES::Decrypt(emberlyn::ByteView(key), emberlyn::ByteView(iv), emberlyn::ByteView(*c)), plain);
  }
  emberlyn::DES::SetStringKey("abcdefgh");
  emberlyn::DES::SetIV(Hex("0001020304050607"));
  EXPECT_EQ(emberlyn::DES::StringKey(), "abcdefgh");
  auto c = emberlyn::DES::Encrypt(std::string_view("hello 世界"));
  ASSERT_TRUE(c);
  EXPECT_EQ(emberlyn::DES::Decrypt(emberlyn::ByteView(*c)), "hello 世界");
  // A static key is set at this point, yet an explicit missing key must not fall back to it.
  EXPECT_EQ(emberlyn::DES::Encrypt(std::nullopt, emberlyn::ByteView(iv), "x"), std::nullopt);
  Bytes damaged = *c;
  // The 12 bytes of text became 16; 15 is no whole number of blocks, which throws instead of
  // giving nullopt.
  damaged.pop_back();
  EXPECT_THROW(emberlyn::DES::Decrypt(emberlyn::ByteView(damaged)), std::runtime_error);
  emberlyn::DES::ClearKeyAndIV();
}

TEST(WireCrypto, PasswordVariantProperties) {
  // Letters and digits stand for themselves; other bytes become "%" and two upper-case hex digits.
  const std::regex alphabet("^([A-Za-z0-9]|%[0-9A-F]{2})*$");
  DESAlgorithmNew des;
  EXPECT_EQ(des.EncodePwd("", "key"), "");
  for (std::string pwd : {"a", "password", "中文密码", "p@ss w0rd!", "😀"}) {
    std::string code = des.EncodePwd(pwd, "secret12");
    EXPECT_TRUE(std::regex_match(code, alphabet)) << code;
    EXPECT_EQ(des.DecodePwd(code, "secret12"), pwd);
    EXPECT_EQ(DESAlgorithmNew().EncodePwd(pwd, "secret12"), code);  // no chaining, no random start
    // '2' is 0x32 and '3' is 0x33, so the keys differ only in bit 0x01. Standard DES drops that
    // bit as parity; the variant must use it.
    EXPECT_NE(des.EncodePwd(pwd, "secret13"), code);
  }
  std::string one = des.EncodePwd("x", "k");
  // One character fills one 8-byte block, and each byte is written as one or three characters: 8
  // to 24.
  EXPECT_GE(one.size(), 8u);
  EXPECT_LE(one.size(), 24u);
  // Padding is zero bytes without a count: "AB" is 4 bytes in UTF-16, filled up to 8. Trailing NUL
  // characters in a password therefore cannot be told from padding.
  EXPECT_EQ(des.EncodePwd("AB", "k"), des.EncodePwd(std::string("AB\0\0", 4), "k"));
  // Key characters after the eighth are ignored, and shorter keys are filled with zeros.
  EXPECT_EQ(des.EncodePwd("pw", "12345678"), des.EncodePwd("pw", "12345678EXTRA"));
  EXPECT_EQ(des.EncodePwd("pw", "abc"), des.EncodePwd("pw", std::string("abc\0\0\0\0\0", 8)));
  // A missing password is an error, while an empty one, as above, gives an empty code.
  EXPECT_THROW(des.EncodePwd(std::nullopt, "k"), std::invalid_argument);
  EXPECT_THROW(des.EncodePwd("pw", std::nullopt), std::invalid_argument);
}

TEST(WireCrypto, PasswordVariantCoreProperties) {
  std::mt19937 rng(5);
  for (int i = 0; i < 20; ++i) {
    Bytes key(8), block(8);
    for (auto& b : key) b = uint8_t(rng());
    for (auto& b : block) b = uint8_t(rng());
    DesCore a, b, comp;
    a.SetKey(key);
    Bytes high = key, inv = key;
    for (auto& k : high) k ^= 0x80;  // bit 0x80 of each key byte is a parity bit here
    for (auto& k : inv) k = uint8_t(~k);
    b.SetKey(high);
    comp.SetKey(inv);
    Bytes x = block, y = block, z = block;
    // Inverting both key and block must invert the cipher text, as the two inversions cancel where
    // DES mixes in the round key. The result is inverted back before it is compared with x.
    for (auto& v : z) v = uint8_t(~v);
    a.EncryptBlock(x.data());
    b.EncryptBlock(y.data());
    comp.EncryptBlock(z.data());
    EXPECT_EQ(x, y);
    for (auto& v : z) v = uint8_t(~v);
    EXPECT_EQ(x, z);  // complementation property
    a.DecryptBlock(x.data());
    EXPECT_EQ(x, block);
    // Differs from standard DES.
    DesCore standard(DesCore::Options{true, true});
    standard.SetKey(key);
    Bytes s = block;
    standard.EncryptBlock(s.data());
    Bytes v = block;
    a.EncryptBlock(v.data());
    EXPECT_NE(s, v);
  }
  // ECB: two equal 8-byte blocks give two equal code halves.
  DESAlgorithmNew des;
  // Four UTF-16 characters make one block, so "abcdabcd" is two equal blocks.
  Bytes twice = DESAlgorithmNew::Utf8ToUtf16Le("abcdabcd");
  ASSERT_EQ(twice.size(), 16u);
  std::string code = des.encode("key", twice);
  std::string half = des.encode("key", Bytes(twice.begin(), twice.begin() + 8));
  // This also shows that full blocks get no padding block, which would otherwise stand at the end
  // of each half.
  EXPECT_EQ(code, half + half);
}

// Known codes of the password variant (LSB-first bits, LSB-first S-box outputs, no final swap),
// worked out apart from this implementation; they must never change, the server decodes them.
TEST(WireCrypto, PasswordVariantKnownCodes) {
  // The padding shows in the codes: "a" is 2 bytes, filled to the 8 bytes CB q 0 96 g 60 5B A, and
  // "p@ss w0rd!" is 20 bytes, filled to 24.
  struct Case {
    const char *pwd, *key, *code;
  } cases[] = {
      {"a", "k", "%CBq0%96g%60%5BA"},
      {"password", "secret12", "%02%2D%D5%A9%26%E4fKq%AAD%8F5%A5T%1D"},
      {"中文密码", "密钥", "%BF%C8m%28%F5%DE%1D%BE"},
      {"p@ss w0rd!", "12345678EXTRA", "%60%FAt%F6%19%F6%C0%9DO%F8%8D%2F%2F%974%3D%83%8D%81%2B%ED%85%5D%80"},
      {"😀", "key", "%D8%A2%16%25%E6%EF%25%3D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DESAlgorithmNew().EncodePwd(c.pwd, c.key), c.code) << c.pwd;
    EXPECT_EQ(DESAlgorithmNew().DecodePwd(c.code, c.key), c.pwd) << c.pwd;
  }
}

TEST(WireCrypto, DecodeIsLenientButRejectsCutOffInput) {
  DESAlgorithmNew des;
  std::string code = des.EncodePwd("hunter2", "k");
  std::string lower = code;
  for (size_t i = 0; i + 2 < lower.size(); ++i)
    if (lower[i] == '%') {
      // Only escape digits may change case; a letter outside an escape is a cipher byte itself.
      // The loop bound keeps i + 2 inside the string.
      lower[i + 1] = char(std::tolower(lower[i + 1]));
      lower[i + 2] = char(std::tolower(lower[i + 2]));
    }
  EXPECT_EQ(des.DecodePwd(lower, "k"), "hunter2");
  std::string other = code;
  for (size_t i = 0; i < other.size(); ++i)
    if (other[i] == '%') other[i] = '#';  // any non-alphanumeric starts an escape
  EXPECT_EQ(des.DecodePwd(other, "k"), "hunter2");
  // A non-ASCII character is one character: it starts an escape like "%" does.
  EXPECT_EQ(des.DecodePwd(DESAlgorithmNew::replaceAll(code, "%", "é"), "k"), "hunter2");
  // ... and as an escape digit it counts as 0 ("%6é" is "%60").
  ASSERT_EQ(des.EncodePwd("a", "k"), "%CBq0%96g%60%5BA");
  EXPECT_EQ(des.DecodePwd("%CBq0%96g%6é%5BA", "k"), "a");
  // Ends in the middle of an escape.
  EXPECT_THROW(des.DecodePwd("abc%4", "k"), std::invalid_argument);
  // Seven plain characters are seven bytes, one short of a block.
  EXPECT_THROW(des.DecodePwd("abcdefg", "k"), std::invalid_argument);
  EXPECT_THROW(des.DecodePwd(std::nullopt, "k"), std::invalid_argument);
}

TEST(WireCrypto, EncodePwdHelperUsesTheVariant) {
  EXPECT_EQ(EncryptUtils::EncodePwd("pw", "key"), DESAlgorithmNew().EncodePwd("pw", "key"));
}

TEST(WireCrypto, ReplaceAllAndDesCopy) {
  // Matches are taken from the left without overlap, so the third "a" remains.
  EXPECT_EQ(DESAlgorithmNew::replaceAll("aaa", "aa", "b"), "ba");
  // Inserted text is not searched again; otherwise this would never end.
  EXPECT_EQ(DESAlgorithmNew::replaceAll("abcabc", "b", "bb"), "abbcabbc");
  EXPECT_EQ(DESAlgorithmNew::replaceAll("a.c", ".", "-"), "a-c");  // no pattern syntax
  EXPECT_EQ(DESAlgorithmNew::replaceAll("abc", "", "x"), "abc");
  // The shift fills with zeros: -1 is 0xFFFFFFFF, which leaves 15, where an ordinary signed shift
  // would keep -1.
  EXPECT_EQ(emberlyn::DesCopy::MoveByte(-1, 28), 15);
  EXPECT_EQ(emberlyn::DesCopy::MoveByte(int32_t(0x80000000), 31), 1);
  std::vector<uint8_t> src = {1, 2, 3}, dst(3);
  emberlyn::DesCopy::Copy(src, 1, dst, 0, 2);
  EXPECT_EQ(dst, (std::vector<uint8_t>{2, 3, 0}));
  // Reading 2 items from index 2 would pass the end of the 3.
  EXPECT_THROW(emberlyn::DesCopy::Copy(src, 2, dst, 0, 2), std::invalid_argument);
  EXPECT_THROW(emberlyn::DesCopy::Copy(src, -1, dst, 0, 1), std::invalid_argument);
}

TEST(WireCrypto, StringHelper) {
  EXPECT_EQ(StringHelper::HexToBytes("0aFf10"), (Bytes{0x0a, 0xff, 0x10}));
  try {
    StringHelper::HexToBytes("abc");
    // Reached only if nothing was thrown; EXPECT_THROW would not let the message be compared.
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The binary key cannot have an odd number of digits: abc");
  }
  EXPECT_EQ(StringHelper::Fmt("{1}-{0}-{1} {{x}}", {"a", "b"}), "b-a-b {x}");
  // A comma follows each item, the last one too, so an empty string in a list still shows, as in
  // "a,,".
  EXPECT_EQ(StringHelper::ListToString(std::vector<int>{1, 2, 3}), "1,2,3,");
  EXPECT_EQ(StringHelper::ListToString(std::vector<int>{}), "");
  EXPECT_EQ(StringHelper::ListToString(std::vector<bool>{true, false}), "True,False,");
  // Floats keep 7 significant digits and doubles 15, without trailing zeros; large values get an
  // exponent of at least two digits.
  EXPECT_EQ(StringHelper::ListToString(std::vector<float>{3.14159265f, 1e8f}), "3.141593,1E+08,");
  EXPECT_EQ(StringHelper::ListToString(std::vector<double>{0.1, 1.0 / 3, 1e20}), "0.1,0.333333333333333,1E+20,");
  EXPECT_EQ(StringHelper::ListToString(std::vector<std::string>{"a", ""}), "a,,");
  EXPECT_EQ(StringHelper::MessageToStr(std::any(3)), nullptr);
  EXPECT_TRUE(StringHelper::EqualsIgnoreCase("RoleName", "rOLEnAME"));
  // The second text is the dotless i, which Turkish rules pair with "I".
  EXPECT_FALSE(StringHelper::EqualsIgnoreCase("I", "\xc4\xb1"));  // no locale folding
  EXPECT_EQ(StringHelper::ToBytes("hé"), (Bytes{'h', 0xc3, 0xa9}));
}

}  // namespace
