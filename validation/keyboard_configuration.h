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
#include "platform/foundation/property.h"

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

class ZELNativeKeyboardConfiguration {
 public:
  ZELNativeKeyboardConfiguration() = default;
  // initWithJSON:: reads every key of the map (a value that is not a map reads as empty).
  explicit ZELNativeKeyboardConfiguration(const JSONValue& json);
  void parseJSON(const JSONValue& json);

  ZEL_PROPERTY(int32_t, keyboardType, KeyboardType);
  ZEL_PROPERTY(int32_t, characterValidation, CharacterValidation);
  ZEL_PROPERTY(int32_t, lineType, LineType);
  ZEL_PROPERTY(int32_t, autocapitalizationType, AutocapitalizationType);
  ZEL_PROPERTY(int64_t, autofillType, AutofillType);
  ZEL_PROPERTY(int32_t, returnKeyType, ReturnKeyType);
  ZEL_PROPERTY(bool, autocorrection, Autocorrection);
  ZEL_PROPERTY(bool, secure, Secure);
  ZEL_PROPERTY(bool, richTextEditing, RichTextEditing);
  ZEL_PROPERTY(bool, emojisAllowed, EmojisAllowed);
  ZEL_PROPERTY(bool, hasNext, HasNext);
  ZEL_PROPERTY(int32_t, characterLimit, CharacterLimit);
  ZEL_PROPERTY(std::optional<bool>, smartPunctuation, SmartPunctuation);
  ZEL_PROPERTY(std::shared_ptr<ZELCharacterValidator>, characterValidator, CharacterValidator);
};

}  // namespace zel
