// The traditional zip stream cipher: three 32-bit keys driven by the zip
// CRC-32 table. One object per run (or per stream) holds the keys, so two
// archives can be read or written at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace qs {

class TZipCrypt {
 public:
  using Keys = std::array<uint32_t, 3>;
  static constexpr Keys kInitialKeys = {0x12345678, 0x23456789, 0x34567890};

  // Keys from a password; the result is also kept as LastPasswordKeys() for
  // the header-key block of archives with encrypted headers.
  int InitKeys(std::string_view password);
  void SetKeys(const Keys& keys) { keys_ = keys; }
  const Keys& GetKeys() const { return keys_; }
  const Keys& LastPasswordKeys() const { return password_keys_; }

  void UpdateKeys(uint8_t plain);
  uint8_t CryptByte() const;
  void DecryptBuffer(std::span<uint8_t> buffer);
  void EncryptBuffer(std::span<uint8_t> buffer);
  uint8_t EncryptByte(uint8_t plain);

  // The 12-byte header written before an encrypted entry's data; its last
  // two bytes carry the top of `crc`. `random` gives numbers below 32767
  // (the clock-seeded generator by default). The keys stay ready to encipher
  // the entry's data.
  std::array<uint8_t, 12> MakeEncryptionHeader(
      std::string_view password, uint32_t crc,
      const std::function<int()>& random = nullptr);
  // Checks a 12-byte header against `password`: the last deciphered byte
  // must equal the high byte of the DOS time (flag bit 3 set) or bits 24-31
  // of the CRC. On success the keys stand ready for the entry's data.
  bool CheckEncryptionHeader(std::span<const uint8_t, 12> header,
                             uint16_t flags, uint32_t crc,
                             std::string_view password, uint16_t dos_time);

 private:
  Keys keys_ = kInitialKeys;
  Keys password_keys_ = kInitialKeys;
};

}  // namespace qs
