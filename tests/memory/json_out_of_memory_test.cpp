// Reading JSON when memory runs out: the reader throws std::bad_alloc, having released what it
// read, and the process goes on (memory_budget.h makes it run out at chosen points).

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include "platform/foundation/json.h"
#include "tests/memory/memory_budget.h"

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

TEST(JSONReaderOutOfMemory, ThrowsAndReleasesWhatItReadWhereverMemoryRunsOut) {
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
      const std::size_t before = testing::liveBytes();
      {
        NSError error;
        testing::MemoryRoom limit(room);
        EXPECT_THROW(NSJSONSerialization::JSONObjectWithData(row.text, 0, &error), std::bad_alloc);
        EXPECT_EQ(error.code, 0) << "*error stays as it was: the text is not said to be unreadable";
      }
      EXPECT_EQ(testing::liveBytes(), before) << "all that was read is released";
    }
    // With room enough the same text reads.
    EXPECT_NE(NSJSONSerialization::JSONObjectWithData(row.text, 0, nullptr), nullptr);
  }
}

}  // namespace
}  // namespace zel
