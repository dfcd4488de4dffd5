#pragma once
// The built-in text validator: judges text one UTF-16 unit at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/property.h"

namespace zel {

class ZELCharacterValidator;

enum class CharacterValidation : int32_t {
  None = 0, Integer = 1, Decimal = 2, Alphanumeric = 3, Name = 4, EmailAddress = 5,
  IPAddress = 6, Sentence = 7, CustomValidator = 8, DecimalForcePoint = 9
};

class ZELTextValidator {
 public:
  ZELTextValidator();
  ~ZELTextValidator();

  // Leaves its results in resultText and resultCaretPosition. Linear in the text's length.
  void validate(const std::u16string& text, const std::u16string& textToAppend,
                int32_t caretPosition, int32_t selectionStartPosition);
  // The unit to insert for c after the accepted text[0, textLength); 0 rejects c.
  char16_t validateChar(char16_t c, const char16_t* text, int32_t textLength, int32_t pos,
                        int32_t caretPosition, int32_t selectionStartPosition);

  ZEL_PROPERTY(int32_t, validation, Validation);
  ZEL_PROPERTY(int32_t, lineType, LineType);
  ZEL_PROPERTY(int32_t, resultCaretPosition, ResultCaretPosition);
  ZEL_PROPERTY(std::shared_ptr<ZELCharacterValidator>, validator, Validator);
  ZEL_PROPERTY(std::optional<std::u16string>, resultText, ResultText);
};

}  // namespace zel
