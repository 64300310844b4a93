/*
 * Implements the two password functions with OpenSSL's DES calls. Each call rebuilds the key
 * schedule from the constant and handles independent 8-byte blocks. It then wipes the padded copy
 * and the schedule. The two functions share only KeySchedule, so DecryptPassword reads back what
 * EncryptPassword wrote.
 */
#include "db/PasswordCipher.h"

#include <openssl/des.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>

#include "platform/Errors.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace veltrastor {

namespace {

// The key: the first eight hexadecimal digits of the MD5 digest of a constant.
DES_key_schedule KeySchedule() {
  static const char kSeed[] = "Veltrastor logon settings / Quillane";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(kSeed, sizeof kSeed - 1, digest, &len, EVP_md5(), nullptr);
  static const char hex[] = "0123456789abcdef";
  DES_cblock key;
  // Each of the first four digest bytes gives two lower-case hex characters, so the key is eight
  // ASCII characters rather than raw digest bytes. DES_set_key_unchecked skips OpenSSL's parity
  // and weak-key checks.
  for (int i = 0; i < 4; ++i) {
    key[2 * i] = static_cast<unsigned char>(hex[digest[i] >> 4]);
    key[2 * i + 1] = static_cast<unsigned char>(hex[digest[i] & 15]);
  }
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key, &schedule);
  OPENSSL_cleanse(key, sizeof key);
  return schedule;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EncryptPassword(std::string_view plain) {
  if (plain.empty()) return "";
  if (plain.back() == '\0') throw Error("Error: the last char is NULL char.");
  std::string padded(plain);
  // Rounds up to whole 8-byte blocks with zero bytes: 5 bytes become 8, 8 stay 8, and 9 become 16.
  padded.resize((padded.size() + 7) / 8 * 8, '\0');
  DES_key_schedule ks = KeySchedule();
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(padded.size() * 2);
  for (size_t i = 0; i < padded.size(); i += 8) {
    DES_cblock in, enc;
    std::memcpy(in, padded.data() + i, 8);
    DES_ecb_encrypt(&in, &enc, &ks, DES_ENCRYPT);
    for (unsigned char b : enc) {
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  OPENSSL_cleanse(padded.data(), padded.size());
  OPENSSL_cleanse(&ks, sizeof ks);
  return out;
}

std::string DecryptPassword(std::string_view hex) {
  // Each block gives 16 hex digits. This check also keeps hex[i + 1] inside the text.
  if (hex.size() % 16 != 0) throw Error("Error: not a Hex String");
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) throw Error("Error: not a Hex String");
    bytes += static_cast<char>(hi * 16 + lo);
  }
  DES_key_schedule ks = KeySchedule();
  std::string out(bytes.size(), '\0');
  for (size_t i = 0; i < bytes.size(); i += 8) {
    DES_cblock in, dec;
    std::memcpy(in, bytes.data() + i, 8);
    DES_ecb_encrypt(&in, &dec, &ks, DES_DECRYPT);
    std::memcpy(out.data() + i, dec, 8);
  }
  OPENSSL_cleanse(&ks, sizeof ks);
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

}  // namespace veltrastor
