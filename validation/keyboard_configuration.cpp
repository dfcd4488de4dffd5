/*
 * Fills the fields from one JSON map, then parses the validator document, itself JSON text inside
 * a string of that map, in a second pass. The validator comes last because a missing or unusable
 * document ends the method, by which time the other fields are set.
 */
#include "validation/keyboard_configuration.h"

#include "platform/foundation/utf.h"
#include "validation/character_validator.h"
#include "validation/json_text.h"

namespace zel {

ZELNativeKeyboardConfiguration::ZELNativeKeyboardConfiguration(const JSONValue& json) {
  parseJSON(json);
}

void ZELNativeKeyboardConfiguration::parseJSON(const JSONValue& json) {
  keyboardType_ = intValue(objectForKey(json, "keyboardType"));
  characterValidation_ = intValue(objectForKey(json, "characterValidation"));
  lineType_ = intValue(objectForKey(json, "lineType"));
  autocapitalizationType_ = intValue(objectForKey(json, "autocapitalizationType"));
  autofillType_ = static_cast<int64_t>(intValue(objectForKey(json, "autofillType")));
  returnKeyType_ = intValue(objectForKey(json, "returnKeyType"));
  autocorrection_ = boolValue(objectForKey(json, "autocorrection"));
  secure_ = boolValue(objectForKey(json, "secure"));
  richTextEditing_ = boolValue(objectForKey(json, "richTextEditing"));
  emojisAllowed_ = boolValue(objectForKey(json, "emojisAllowed"));
  hasNext_ = boolValue(objectForKey(json, "hasNext"));
  characterLimit_ = intValue(objectForKey(json, "characterLimit"));
  // Without this, parsing again from a map that lacks the key would keep the earlier answer.
  smartPunctuation_.reset();
  const JSONValue* smart = objectForKey(json, "smartPunctuation");
  // The kind is tested first because a plain bool could not tell a missing key from false.
  if (smart != nullptr && (smart->is_boolean() || smart->is_number() || smart->is_string())) {
    smartPunctuation_ = boolValue(smart);
  }
  unicodeLetters_ = boolValue(objectForKey(json, "unicodeLetters"));

  // Cleared before the early returns, so a failed document leaves no validator from an earlier
  // parse.
  characterValidator_.reset();
  const JSONValue* document = objectForKey(json, "characterValidatorJSON");
  if (document == nullptr || !document->is_string()) return;
  const std::optional<std::u16string> text = utf8ToUtf16(document->get_ref<const std::string&>());
  if (!text) return;
  if (const std::shared_ptr<JSONValue> parsed = readJSONText(*text)) {
    characterValidator_ = std::make_shared<ZELCharacterValidator>(*parsed);
  }
}

}  // namespace zel
