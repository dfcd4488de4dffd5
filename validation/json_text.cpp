/*
 * Re-encodes UTF-16 text as UTF-8 and parses it into a mutable JSON tree, giving null when the
 * conversion yields nothing.
 */
#include "validation/json_text.h"

#include "platform/foundation/utf.h"

namespace zel {

std::shared_ptr<JSONValue> readJSONText(const std::u16string& text, uint64_t options) {
  const std::optional<std::string> bytes = utf16ToUtf8(text);
  if (!bytes) return nullptr;
  return NSJSONSerialization::JSONObjectWithData(*bytes, NSJSONReadingMutableContainers | options,
                                                 nullptr);
}

}  // namespace zel
