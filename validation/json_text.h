#pragma once
// Reading a JSON text the way a configuration and a character validator document are read:
// its UTF-8 bytes through the platform's reader with mutable containers. None when the text
// is not JSON, holds an unpaired surrogate, or has a scalar top level; the error is dropped.
// Running out of memory throws std::bad_alloc, in the reader as in the conversion before it, so
// that a text too large to read is not taken for one that is not JSON.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/json.h"

namespace zel {

// `options` adds to the reader's options (ZELJSONReadingTopLevelScalarsOnly for a
// configuration).
std::shared_ptr<JSONValue> readJSONText(const std::u16string& text, uint64_t options = 0);

}  // namespace zel
