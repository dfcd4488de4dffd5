#pragma once
// The allocation budget of this test program: every operator new counts against it, so that
// memory runs out at a chosen point, the same at every run, without exhausting the machine.

#include <cstddef>

namespace zel::testing {

// Bytes that operator new handed out and operator delete has not taken back.
std::size_t liveBytes();

// For its scope, allocations may take `room` bytes beyond those live when it began; one that
// would go beyond throws std::bad_alloc.
class MemoryRoom {
 public:
  explicit MemoryRoom(std::size_t room);
  ~MemoryRoom();
  MemoryRoom(const MemoryRoom&) = delete;
  MemoryRoom& operator=(const MemoryRoom&) = delete;
};

}  // namespace zel::testing
