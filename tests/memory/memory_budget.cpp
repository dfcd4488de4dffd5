/*
 * Replaces the global operator new and delete so that each block's size is added to a shared live
 * count and refused once the count would pass the budget. The size is kept in a header before the
 * block, from which release subtracts it again. MemoryRoom sets the budget relative to what is
 * live and lifts it entirely when it ends, so rooms do not nest.
 */
#include "tests/memory/memory_budget.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

// A full alignment unit, so the pointer after the header stays as aligned as malloc's.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> budget{kUnlimited};

void* allocate(std::size_t size) {
  // Reserved before checking, so concurrent allocations cannot both take the last bytes. With 100
  // live and a room of 50, 50 more bytes pass; 51 throw and are given back.
  if (live.fetch_add(size) + size > budget.load()) {
    live.fetch_sub(size);
    throw std::bad_alloc();
  }
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) {
    live.fetch_sub(size);
    throw std::bad_alloc();
  }
  *static_cast<std::size_t*>(block) = size;
  return static_cast<char*>(block) + kHeader;
}

void release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kHeader;
  live.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The library takes some memory through these (std::get_temporary_buffer) and gives it back
// through the plain operator delete: both sides must be ours.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
// The size passed is ignored; the header's is what was counted.
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }

namespace zel::testing {

std::size_t liveBytes() { return live.load(); }

MemoryRoom::MemoryRoom(std::size_t room) { budget = live.load() + room; }
MemoryRoom::~MemoryRoom() { budget = kUnlimited; }

}  // namespace zel::testing
