#pragma once
// The blocks a parsed document owns, and the memory they come from. Small requests are cut from
// chunks that double in size; a request too large for a chunk gets a block of its own. Nothing in
// the blocks has a destructor to run: a tree is freed by freeing its blocks. A block of 32 kB or
// more is mapped in huge pages, and freed blocks are kept per thread for its next document.

#include <cstddef>
#include <cstdint>

namespace toml::detail {

// Room in front of the memory an owning value's payload points to, for the blocks' owner.
inline constexpr std::size_t OWNER_HEADER = 16;

void* allocate_memory(std::size_t bytes);
void free_memory(void* p, std::size_t bytes) noexcept;

struct Storage {
  static constexpr std::size_t ALIGN = 16;
  static std::size_t round_up(std::size_t bytes) { return (bytes + ALIGN - 1) & ~(ALIGN - 1); }

  // `first_chunk` is the size of the first chunk: what the whole document is expected to need,
  // so that it touches memory of one block, densely.
  explicit Storage(std::size_t first_chunk);
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage();

  // A block of its own, 16-byte aligned.
  void* block(std::size_t bytes);

  // 16-byte aligned room from the current chunk.
  void* allocate(std::size_t bytes) {
    bytes = round_up(bytes);
    if (static_cast<std::size_t>(limit_ - cursor_) < bytes) return allocate_slow(bytes);
    void* p = cursor_;
    cursor_ += bytes;
    return p;
  }

  // Room for the memory of a value that will own this storage: its owner is written in front.
  void* allocate_owned(std::size_t bytes) {
    auto* p = static_cast<char*>(allocate(OWNER_HEADER + bytes));
    *reinterpret_cast<Storage**>(p) = this;
    return p + OWNER_HEADER;
  }

  // The owner written by allocate_owned in front of `payload`.
  static Storage* owner_of(const void* payload) {
    return *reinterpret_cast<Storage* const*>(static_cast<const char*>(payload) - OWNER_HEADER);
  }

 private:
  struct alignas(16) Block {
    Block* next;
    std::size_t bytes;
  };

  void* allocate_slow(std::size_t bytes);

  Block* first_ = nullptr;
  Block* last_ = nullptr;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
  std::size_t next_chunk_;
};

}  // namespace toml::detail
