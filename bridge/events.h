#pragma once
// The engine's requests as events, compared by identity.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/property.h"

namespace zel {

class ZELNativeKeyboardConfiguration;

enum class EventType : int32_t { TextEditUpdate = 0, KeyboardShow = 1, KeyboardHide = 2 };

class ZELIUnityEvent {
 public:
  virtual ~ZELIUnityEvent() = default;
  virtual int32_t getType() const = 0;
};

class ZELTextEditUpdateEvent : public ZELIUnityEvent {
 public:
  // initWithText:selectionStartPosition:selectionEndPosition:
  ZELTextEditUpdateEvent(std::u16string text, int32_t selectionStartPosition,
                         int32_t selectionEndPosition)
      : text_(std::move(text)),
        selectionStartPosition_(selectionStartPosition),
        selectionEndPosition_(selectionEndPosition) {}
  int32_t getType() const override { return static_cast<int32_t>(EventType::TextEditUpdate); }

  ZEL_PROPERTY(std::u16string, text, Text);
  ZEL_PROPERTY(int32_t, selectionStartPosition, SelectionStartPosition);
  ZEL_PROPERTY(int32_t, selectionEndPosition, SelectionEndPosition);
};

class ZELKeyboardShowEvent : public ZELIUnityEvent {
 public:
  // initWithText:selectionStartPosition:selectionEndPosition:configuration:
  ZELKeyboardShowEvent(std::u16string text, int32_t selectionStartPosition,
                       int32_t selectionEndPosition,
                       std::shared_ptr<const ZELNativeKeyboardConfiguration> configuration)
      : text_(std::move(text)),
        selectionStartPosition_(selectionStartPosition),
        selectionEndPosition_(selectionEndPosition),
        configuration_(std::move(configuration)) {}
  int32_t getType() const override { return static_cast<int32_t>(EventType::KeyboardShow); }

  ZEL_PROPERTY(std::u16string, text, Text);
  ZEL_PROPERTY(int32_t, selectionStartPosition, SelectionStartPosition);
  ZEL_PROPERTY(int32_t, selectionEndPosition, SelectionEndPosition);
  // None when the request's configuration text did not parse.
  ZEL_PROPERTY(std::shared_ptr<const ZELNativeKeyboardConfiguration>, configuration, Configuration);
};

class ZELKeyboardHideEvent : public ZELIUnityEvent {
 public:
  int32_t getType() const override { return static_cast<int32_t>(EventType::KeyboardHide); }
};

}  // namespace zel
