#include "validation/json_text.h"

#include <new>

#include "platform/foundation/utf.h"

namespace zel {

std::shared_ptr<JSONValue> readJSONText(const std::u16string& text, uint64_t options) {
  const std::optional<std::string> bytes = utf16ToUtf8(text);
  if (!bytes) return nullptr;
  NSError error;
  std::shared_ptr<JSONValue> value = NSJSONSerialization::JSONObjectWithData(
      *bytes, NSJSONReadingMutableContainers | options, &error);
  if (!value && error.code == ZELJSONReadingOutOfMemoryError) throw std::bad_alloc();
  return value;
}

}  // namespace zel
