#include "lib/toml/storage.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace toml::detail {

// ---------------------------------------------------------------------------------------------
// [Memory] A large block is mapped on its own, in huge pages where the system allows: a fresh
// page costs a fault on first touch, and faults cost more than parsing the bytes that fill a page
// (10 us and more each on a virtual machine), so a document would spend most of its time in
// them. A huge page costs about as much to fault in as a dozen small pages do, and a document
// fills the first chunk densely, so blocks from 32 kB (eight pages) up gain in time; below that
// the heap's small pages cost less.

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t MAPPED = std::size_t{32} << 10;

std::size_t mapped_size(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

// Blocks that a thread freed, kept for its next document: given back, a heap block would merge
// into the heap's top and make it shrink, and a mapped one would be unmapped, system calls that
// cost more than a small parse, only for the next parse to fault the same memory in again.
constexpr std::size_t CACHED_BLOCKS = 16;
constexpr std::size_t CACHED_BYTES = std::size_t{4} << 20;
// Mapped blocks, kept apart so that they never push the heap blocks out. A thread keeps as many
// as its last document needed with the scratch it was built in, and at least 8 MB: that is
// memory the thread held at once a moment ago, so keeping it raises no peak, and a thread that
// parses large documents again and again maps none afresh. Once its documents are small again,
// their frees give the rest back.
constexpr std::size_t CACHED_MAPPINGS = 16;
constexpr std::size_t MIN_CACHED_MAPPED_BYTES = std::size_t{8} << 20;
constexpr std::size_t MAX_CACHED_MAPPED_BYTES = std::size_t{256} << 20;

struct Cached {
  void* p;
  std::size_t bytes;
};

struct BlockCache {
  Cached blocks[CACHED_BLOCKS];
  std::size_t count;
  std::size_t bytes;
  Cached mappings[CACHED_MAPPINGS];
  std::size_t mapping_count;
  std::size_t mapped_bytes;
  std::size_t mapped_cap;       // 0 until the first document sets it
  std::size_t freed_mapped[2];  // mapped bytes of the last two storages freed
  bool closed;  // the thread is ending: free at once
};
// Trivially destructible, so that it stays usable by documents freed late in the thread's exit.
thread_local BlockCache cache{};

struct CacheReaper {
  ~CacheReaper() {
    for (std::size_t i = 0; i < cache.count; ++i) ::operator delete(cache.blocks[i].p);
    cache.count = 0;
    cache.bytes = 0;
    for (std::size_t i = 0; i < cache.mapping_count; ++i) munmap(cache.mappings[i].p, cache.mappings[i].bytes);
    cache.mapping_count = 0;
    cache.mapped_bytes = 0;
    cache.closed = true;
  }
};
thread_local CacheReaper reaper;

// The smallest kept block of at least `bytes` and not much more; `bytes` becomes its size.
void* take_cached(Cached* kept, std::size_t& count, std::size_t& total, std::size_t& bytes) {
  std::size_t best = count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t size = kept[i].bytes;
    if (size < bytes || size > 2 * bytes + 4096) continue;
    if (best == count || size < kept[best].bytes) best = i;
  }
  if (best == count) return nullptr;
  void* p = kept[best].p;
  bytes = kept[best].bytes;
  total -= bytes;
  kept[best] = kept[--count];
  return p;
}

void keep_heap_block(void* p, std::size_t bytes) noexcept {
  if (cache.closed || bytes > CACHED_BYTES / 4) {
    ::operator delete(p);
    return;
  }
  (void)&reaper;  // registers the cache's release at thread exit
  while (cache.count == CACHED_BLOCKS || cache.bytes + bytes > CACHED_BYTES) {
    ::operator delete(cache.blocks[0].p);
    cache.bytes -= cache.blocks[0].bytes;
    std::copy(cache.blocks + 1, cache.blocks + cache.count, cache.blocks);
    --cache.count;
  }
  cache.blocks[cache.count++] = {p, bytes};
  cache.bytes += bytes;
}

std::size_t mapped_cap() { return std::max(cache.mapped_cap, MIN_CACHED_MAPPED_BYTES); }

// Unmaps the oldest kept mappings until `bytes` more fit in the cap and a slot is free.
void trim_mappings(std::size_t bytes) noexcept {
  while (cache.mapping_count > 0 &&
         (cache.mapping_count == CACHED_MAPPINGS || cache.mapped_bytes + bytes > mapped_cap())) {
    munmap(cache.mappings[0].p, cache.mappings[0].bytes);
    cache.mapped_bytes -= cache.mappings[0].bytes;
    std::copy(cache.mappings + 1, cache.mappings + cache.mapping_count, cache.mappings);
    --cache.mapping_count;
  }
}

void keep_mapping(void* p, std::size_t bytes) noexcept {
  if (cache.closed || bytes > mapped_cap()) {
    munmap(p, bytes);
    return;
  }
  (void)&reaper;
  trim_mappings(bytes);
  cache.mappings[cache.mapping_count++] = {p, bytes};
  cache.mapped_bytes += bytes;
}

// A storage with `mapped` bytes of mapped blocks is being freed: the cap follows it and the one
// freed before it (a large document and its scratch), and what no longer fits is given back.
void follow_freed_storage(std::size_t mapped) noexcept {
  cache.freed_mapped[0] = cache.freed_mapped[1];
  cache.freed_mapped[1] = mapped;
  cache.mapped_cap = std::min(cache.freed_mapped[0] + cache.freed_mapped[1], MAX_CACHED_MAPPED_BYTES);
  trim_mappings(0);
}

void* map_huge(std::size_t size) {
  // The system places a mapping of whole huge pages at a huge page's start where it can; else
  // room to align the start is mapped, and the slack on both sides given back.
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  if ((reinterpret_cast<std::uintptr_t>(at) & (HUGE_PAGE - 1)) == 0) {
    madvise(at, size, MADV_HUGEPAGE);
    return at;
  }
  munmap(at, size);
  void* raw = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::size_t tail = start + size + HUGE_PAGE - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

// At least `bytes`; `bytes` becomes the size of the block given.
void* allocate_sized(std::size_t& bytes) {
  if (bytes < MAPPED) {
    if (void* p = take_cached(cache.blocks, cache.count, cache.bytes, bytes)) return p;
    return ::operator new(bytes);
  }
  bytes = mapped_size(bytes);
  if (void* p = take_cached(cache.mappings, cache.mapping_count, cache.mapped_bytes, bytes)) return p;
  return map_huge(bytes);
}

}  // namespace

void* allocate_memory(std::size_t bytes) { return allocate_sized(bytes); }

void free_memory(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes < MAPPED) keep_heap_block(p, bytes);
  else keep_mapping(p, mapped_size(bytes));
}

// ---------------------------------------------------------------------------------------------
// [Storage]

Storage::Storage(std::size_t first_chunk) : next_chunk_(std::max<std::size_t>(round_up(first_chunk), 1024)) {}

// Oldest block first: the newest lies at the top of the heap, and freeing it last lets the heap
// shrink once rather than after every block.
Storage::~Storage() {
  std::size_t mapped = 0;
  for (const Block* b = first_; b != nullptr; b = b->next)
    if (sizeof(Block) + b->bytes >= MAPPED) mapped += mapped_size(sizeof(Block) + b->bytes);
  follow_freed_storage(mapped);
  while (first_ != nullptr) {
    Block* next = first_->next;
    free_memory(first_, sizeof(Block) + first_->bytes);
    first_ = next;
  }
}

void* Storage::block(std::size_t bytes) {
  // Aligned for every request: the default alignment of `new` is 16 bytes.
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= ALIGN);
  std::size_t size = sizeof(Block) + bytes;
  Block* b = static_cast<Block*>(allocate_sized(size));
  b->next = nullptr;
  b->bytes = size - sizeof(Block);
  if (last_ == nullptr) first_ = b;
  else last_->next = b;
  last_ = b;
  return b + 1;
}

void* Storage::allocate_slow(std::size_t bytes) {
  // A request much larger than a chunk gets its own block, once there is a chunk to keep filling.
  if (cursor_ != nullptr && bytes > next_chunk_ / 4) return block(bytes);
  const std::size_t chunk = std::max(next_chunk_, bytes);
  cursor_ = static_cast<char*>(block(chunk));
  limit_ = cursor_ + last_->bytes;
  next_chunk_ *= 2;
  void* p = cursor_;
  cursor_ += bytes;
  return p;
}

}  // namespace toml::detail
