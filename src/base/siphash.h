#pragma once
// SipHash-1-3, the hasher the board's caches key their entries with.

#include <cstdint>
#include <string_view>

namespace halvoro {

uint64_t siphash13(const void* data, size_t len, uint64_t k0 = 0, uint64_t k1 = 0);

// Incremental form, for keys built from several parts (text, then numbers).
class SipHasher13 {
 public:
  explicit SipHasher13(uint64_t k0 = 0, uint64_t k1 = 0);
  void write(const void* data, size_t len);
  void write_u8(uint8_t v) { write(&v, 1); }
  void write_u32(uint32_t v) { write(&v, 4); }  // little-endian machines only, as the board runs on
  void write_u64(uint64_t v) { write(&v, 8); }
  // A text hashes as its UTF-8 bytes followed by one byte 0xFF.
  void write_str(std::string_view s) {
    write(s.data(), s.size());
    write_u8(0xFF);
  }
  uint64_t finish() const;

 private:
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;
  size_t ntail_ = 0;
  size_t length_ = 0;
};

// SipHash-1-3 (keys 0) of a text's UTF-8 bytes followed by 0xFF.
uint64_t hash_text(std::string_view s);

}  // namespace halvoro
