// The keyboard configuration text, read the way a show request reads it.
//
// Input: the configuration text as the engine sends it, UTF-8 decoded with U+FFFD for each
// ill-formed sequence. An input that starts with a NUL byte is instead the text's UTF-16 units,
// little-endian, so unpaired surrogates reach the reader too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/utf.h"
#include "validation/character_validator.h"
#include "validation/json_text.h"
#include "validation/keyboard_configuration.h"
#include "validation/text_validator.h"

namespace {

std::u16string decode(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 0) {
    std::u16string units;
    for (size_t i = 1; i + 1 < size; i += 2)
      units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    return units;
  }
  return zel::utf8ToUtf16Lossy(std::string_view(reinterpret_cast<const char*>(data), size));
}

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = decode(data, size);
  std::shared_ptr<zel::JSONValue> json = zel::readJSONText(text);
  if (!json) return 0;
  // The reader refuses a scalar top level.
  require(json->is_object() || json->is_array());

  const zel::ZELNativeKeyboardConfiguration configuration(*json);
  if (!json->is_object()) {
    // A top level that is not a map reads as the empty configuration.
    const zel::ZELNativeKeyboardConfiguration empty;
    require(configuration.keyboardType() == empty.keyboardType());
    require(configuration.characterValidation() == empty.characterValidation());
    require(configuration.lineType() == empty.lineType());
    require(configuration.autofillType() == empty.autofillType());
    require(configuration.characterLimit() == empty.characterLimit());
    require(configuration.secure() == empty.secure());
    require(configuration.characterValidator() == nullptr);
    return 0;
  }
  // A validator only comes from the document's own key.
  if (!json->contains("characterValidatorJSON"))
    require(configuration.characterValidator() == nullptr);

  // Apply it the way a show request does and judge a text with it: the configuration text itself,
  // cut short, serves as typed text.
  zel::ZELTextValidator validator;
  validator.setValidation(configuration.characterValidation());
  validator.setLineType(configuration.lineType());
  validator.setValidator(configuration.characterValidator());
  const std::u16string typed = text.substr(0, 256);
  validator.validate(u"", typed, 0, -1);
  require(validator.resultText().has_value());
  require(validator.resultText()->size() <= typed.size());
  require(validator.resultCaretPosition() == 0);
  return 0;
}
