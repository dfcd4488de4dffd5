// Reading JSON when memory runs out: the reader answers its documented error and the process
// goes on. Every allocation of this program goes through a budget that a test can lower, so
// running out happens at a chosen point and without exhausting the machine.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "platform/foundation/json.h"

namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> budget{std::numeric_limits<std::size_t>::max()};

void* allocate(std::size_t size) {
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
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }

namespace zel {
namespace {

// `count` copies of `item` in a list.
std::string listOf(const std::string& item, std::size_t count) {
  std::string text = "[";
  text.reserve(count * (item.size() + 1) + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ',';
    text += item;
  }
  return text + "]";
}

TEST(JSONReaderOutOfMemory, FailsWithItsErrorWhereverMemoryRunsOut) {
  struct Row {
    const char* name;
    std::string text;
  };
  const Row rows[] = {
      {"tiny numbers", listOf("0", 200'000)},
      {"empty lists and maps", listOf("[],{}", 100'000)},
      {"maps of nested lists", listOf(R"({"k":[0,{"x":[[1],"s"]}],"n":{"m":{"o":null}}})", 20'000)},
      {"long strings", listOf('"' + std::string(5000, 's') + '"', 400)},
      {"nested as deep as allowed",
       listOf(std::string(kMaxJSONDepth - 1, '[') + "0" + std::string(kMaxJSONDepth - 1, ']'),
              200)},
  };
  // From almost nothing to most of what the value needs, so that the reader runs out inside
  // strings, lists, maps and the growth of each.
  for (const Row& row : rows) {
    for (std::size_t room :
         {std::size_t{64}, std::size_t{4} << 10, std::size_t{64} << 10, std::size_t{512} << 10}) {
      SCOPED_TRACE(std::string(row.name) + ", room " + std::to_string(room));
      const std::size_t before = live.load();
      {
        NSError error;
        budget = before + room;
        std::shared_ptr<JSONValue> value =
            NSJSONSerialization::JSONObjectWithData(row.text, 0, &error);
        budget = std::numeric_limits<std::size_t>::max();
        EXPECT_TRUE(value == nullptr);
        EXPECT_EQ(error.localizedDescription, "The JSON text is too large to read.");
      }
      EXPECT_EQ(live.load(), before) << "all that was read is released";
    }
    // With room enough the same text reads.
    EXPECT_NE(NSJSONSerialization::JSONObjectWithData(row.text, 0, nullptr), nullptr);
  }
}

}  // namespace
}  // namespace zel
