#pragma once
// The keyboard configuration of one show request, read from its JSON object.
//
// Integer keys go through intValue: a fraction truncates toward zero, true and false give 1 and
// 0, a string is read as a decimal integer, and a number beyond 32 bits (1e400 included)
// saturates at INT32_MIN or INT32_MAX; "autofillType" is that 32-bit value widened with its
// sign. Boolean keys go through boolValue. Null, a list or a map under a key reads as missing.
// "smartPunctuation" is optional: a boolean, number or string under it is read with boolValue;
// missing (or null, a list, a map) leaves it none, and the bridge then chooses by validation.
// "characterValidatorJSON" must be a string holding a validator document; any other kind, or a
// text that is not JSON, leaves characterValidator none and the other fields as read.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/json.h"

namespace zel {

class ZELCharacterValidator;

enum class KeyboardType : int32_t {
  Default = 0,
  ASCIICapable = 1,
  DecimalPad = 2,
  URL = 3,
  NumberPad = 4,
  PhonePad = 5,
  EmailAddress = 6,
  NumbersAndPunctuation = 7
};
enum class LineType : int32_t { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewLine = 2 };
enum class AutocapitalizationType : int32_t { None = 0, Characters = 1, Words = 2, Sentences = 3 };
enum class ReturnKeyType : int32_t { Default = 0, Go = 1, Send = 2, Search = 3 };

// Read when made and only read afterwards.
class ZELNativeKeyboardConfiguration {
 public:
  ZELNativeKeyboardConfiguration() = default;  // every key at its default
  // initWithJSON:: reads every key of the map (a value that is not a map reads as empty).
  explicit ZELNativeKeyboardConfiguration(const JSONValue& json);

  int32_t keyboardType() const { return keyboardType_; }
  int32_t characterValidation() const { return characterValidation_; }
  int32_t lineType() const { return lineType_; }
  int32_t autocapitalizationType() const { return autocapitalizationType_; }
  int64_t autofillType() const { return autofillType_; }
  int32_t returnKeyType() const { return returnKeyType_; }
  bool autocorrection() const { return autocorrection_; }
  bool secure() const { return secure_; }
  bool richTextEditing() const { return richTextEditing_; }
  bool emojisAllowed() const { return emojisAllowed_; }
  bool hasNext() const { return hasNext_; }
  int32_t characterLimit() const { return characterLimit_; }
  std::optional<bool> smartPunctuation() const { return smartPunctuation_; }
  // Whether Name and Alphanumeric take the letters of every script rather than the 52 ASCII
  // ones (the text validator's unicodeLetters).
  bool unicodeLetters() const { return unicodeLetters_; }
  const std::shared_ptr<ZELCharacterValidator>& characterValidator() const {
    return characterValidator_;
  }

 private:
  friend class ZELNativeKeyboardConfigurationTestSeam;  // how the tests parse again
  void parseJSON(const JSONValue& json);

  int32_t keyboardType_ = 0;
  int32_t characterValidation_ = 0;
  int32_t lineType_ = 0;
  int32_t autocapitalizationType_ = 0;
  int64_t autofillType_ = 0;
  int32_t returnKeyType_ = 0;
  bool autocorrection_ = false;
  bool secure_ = false;
  bool richTextEditing_ = false;
  bool emojisAllowed_ = false;
  bool hasNext_ = false;
  int32_t characterLimit_ = 0;
  std::optional<bool> smartPunctuation_;
  bool unicodeLetters_ = false;
  std::shared_ptr<ZELCharacterValidator> characterValidator_;
};

}  // namespace zel
