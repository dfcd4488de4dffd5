#pragma once
// The built-in text validator: judges text one UTF-16 unit at a time, by the validation in
// force, the line type (line breaks pass only with MultiLineNewLine) and, for CustomValidator,
// the character validator. A validation outside the table drops every unit.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/property.h"

namespace zel {

class ZELCharacterValidator;

enum class CharacterValidation : int32_t {
  None = 0,
  Integer = 1,
  Decimal = 2,
  Alphanumeric = 3,
  Name = 4,
  EmailAddress = 5,
  IPAddress = 6,
  Sentence = 7,
  CustomValidator = 8,
  DecimalForcePoint = 9
};

class ZELTextValidator {
 public:
  ZELTextValidator();
  ~ZELTextValidator();

  // Judges each unit of textToAppend, then of text from caretPosition on (from 0 when
  // caretPosition is negative), against the units accepted before it; resultText is the
  // accepted units and resultCaretPosition is caretPosition. Linear in the texts' length: what
  // the rules ask of the accepted text is kept up to date as units are accepted.
  void validate(const std::u16string& text, const std::u16string& textToAppend,
                int32_t caretPosition, int32_t selectionStartPosition);
  // The unit to insert for c at pos in the accepted text[0, textLength); 0 rejects c. Searches
  // the buffer for what the rules ask of it. Units outside [0, textLength) are never read.
  char16_t validateChar(char16_t c, const char16_t* text, int32_t textLength, int32_t pos,
                        int32_t caretPosition, int32_t selectionStartPosition);

  ZEL_PROPERTY(int32_t, validation, Validation);
  ZEL_PROPERTY(int32_t, lineType, LineType);
  ZEL_PROPERTY(int32_t, resultCaretPosition, ResultCaretPosition);
  ZEL_PROPERTY(std::shared_ptr<ZELCharacterValidator>, validator, Validator);
  ZEL_PROPERTY(std::optional<std::u16string>, resultText, ResultText);

 private:
  class TextFacts;
  // The one judgement behind validate and validateChar; facts answers what the rules ask of
  // text[0, textLength).
  char16_t judge(char16_t c, const char16_t* text, int32_t textLength, int32_t pos,
                 int32_t caretPosition, int32_t selectionStartPosition,
                 const TextFacts& facts) const;

  // How often each unit occurs in the accepted text, for the character validator's occurrence
  // tests during validate; all zero between calls.
  std::unique_ptr<int32_t[]> occurrences_;
};

}  // namespace zel
