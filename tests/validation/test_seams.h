#pragma once
// How the tests reach what the validation classes keep to themselves: each seam is its class's
// friend.

#include <algorithm>
#include <cstdint>

#include "platform/foundation/json.h"
#include "validation/character_validator.h"
#include "validation/keyboard_configuration.h"
#include "validation/text_validator.h"

namespace zel {

// Parsing a made configuration again, which the bridge never does.
class ZELNativeKeyboardConfigurationTestSeam {
 public:
  static void parseJSON(ZELNativeKeyboardConfiguration& configuration, const JSONValue& json) {
    configuration.parseJSON(json);
  }
};

// Parsing a made validator or rule again, which the bridge never does.
class ZELCharacterValidatorTestSeam {
 public:
  static void parseJSON(ZELCharacterValidator& validator, const JSONValue& json) {
    validator.parseJSON(json);
  }
  static void parseJSON(ZELCharacterRule& rule, const JSONValue& json) { rule.parseJSON(json); }
};

class ZELTextValidatorTestSeam {
 public:
  // Checkpoints this many input units apart (1024 unless set), so that short texts reach every
  // resumption.
  static void setCheckpointSpacing(ZELTextValidator& validator, int32_t units) {
    validator.checkpointSpacing_ = std::max(units, 1);
  }
};

}  // namespace zel
