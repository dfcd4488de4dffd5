#include "validation/json_text.h"

#include "platform/foundation/utf.h"

namespace zel {

std::shared_ptr<JSONValue> readJSONText(const std::u16string& text) {
  const std::optional<std::string> bytes = utf16ToUtf8(text);
  if (!bytes) return nullptr;
  NSError error;
  return NSJSONSerialization::JSONObjectWithData(*bytes, NSJSONReadingMutableContainers, &error);
}

}  // namespace zel
