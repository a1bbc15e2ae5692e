/*
 * Enciphers and deciphers bytes by XOR with a mask drawn from three rolling keys. InitKeys feeds
 * the password through UpdateKeys, and afterwards every plain byte advances the keys, so both
 * directions stay in step only when bytes are handled once and in order. The 12-byte header is
 * processed first and leaves the keys ready for the data.
 */
#include "archive/ZipCrypt.h"

#include <chrono>
#include <random>

#include "platform/core/Crc32.h"

namespace qs {

// One step of the unconditioned zip CRC-32 over a byte, as the cipher's key
// update defines it.
static inline uint32_t CrcStep(uint32_t crc, uint8_t b) {
  return Crc32Raw(crc, std::span<const uint8_t>(&b, 1));
}

int TZipCrypt::InitKeys(std::string_view password) {
  keys_ = kInitialKeys;
  for (char c : password) UpdateKeys(uint8_t(c));
  password_keys_ = keys_;
  return 0;
}

void TZipCrypt::UpdateKeys(uint8_t plain) {
  keys_[0] = CrcStep(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = CrcStep(keys_[2], uint8_t(keys_[1] >> 24));
}

uint8_t TZipCrypt::CryptByte() const {
  // The 32-bit cast keeps the product of two 16-bit values from overflowing a signed int.
  uint16_t temp = uint16_t(keys_[2] | 2);
  return uint8_t((uint32_t(temp) * (temp ^ 1)) >> 8);
}

void TZipCrypt::DecryptBuffer(std::span<uint8_t> buffer) {
  for (uint8_t& b : buffer) {
    // The mask comes off first because the keys advance on the plain byte.
    b ^= CryptByte();
    UpdateKeys(b);
  }
}

void TZipCrypt::EncryptBuffer(std::span<uint8_t> buffer) {
  for (uint8_t& b : buffer) b = EncryptByte(b);
}

uint8_t TZipCrypt::EncryptByte(uint8_t plain) {
  uint8_t t = CryptByte();
  UpdateKeys(plain);
  return plain ^ t;
}

std::array<uint8_t, 12> TZipCrypt::MakeEncryptionHeader(
    std::string_view password, uint32_t crc,
    const std::function<int()>& random) {
  InitKeys(password);
  std::minstd_rand generator(
      uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::array<uint8_t, 12> header{};
  for (int i = 0; i < 10; ++i) {
    // Values up to 32766 shifted right by 7 give 0 to 255, a full byte.
    int r = random ? random() : int(generator() % 32767);
    header[size_t(i)] = EncryptByte(uint8_t(r >> 7));
  }
  header[10] = EncryptByte(uint8_t(crc >> 16));
  header[11] = EncryptByte(uint8_t(crc >> 24));
  return header;
}

bool TZipCrypt::CheckEncryptionHeader(std::span<const uint8_t, 12> header,
                                      uint16_t flags, uint32_t crc,
                                      std::string_view password,
                                      uint16_t dos_time) {
  if (password.empty()) return false;
  InitKeys(password);
  std::array<uint8_t, 12> plain;
  // Deciphering works in place, so the const header is copied.
  std::copy(header.begin(), header.end(), plain.begin());
  DecryptBuffer(plain);
  uint8_t expected = (flags & 8) ? uint8_t(dos_time >> 8) : uint8_t(crc >> 24);
  return plain[11] == expected;
}

}  // namespace qs
