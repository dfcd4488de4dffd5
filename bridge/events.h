#pragma once
// The engine's requests as events, compared by identity. Each is complete when made and only
// read afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace zel {

class ZELNativeKeyboardConfiguration;

// The update step casts the plain integer from getType() back to this enum; a value not listed
// here lands in its default branch and is skipped.
enum class EventType : int32_t { TextEditUpdate = 0, KeyboardShow = 1, KeyboardHide = 2 };

class ZELIUnityEvent {
 public:
  virtual ~ZELIUnityEvent() = default;
  virtual int32_t getType() const = 0;
  // Whether this request, posted after `queued` (right after it when `adjacent`), leaves it
  // nothing to do, so that a queue of requests may let `queued` go.
  virtual bool supersedes(const ZELIUnityEvent& queued, bool adjacent) const {
    (void)queued, (void)adjacent;
    return false;
  }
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
  // Only the newest text edit update is ever applied, wherever the older ones stand: a queue of
  // requests holds one at most, the one it took last.
  bool supersedes(const ZELIUnityEvent& queued, bool adjacent) const override {
    (void)adjacent;
    return dynamic_cast<const ZELTextEditUpdateEvent*>(&queued) != nullptr;
  }

  // The reference points into the event, so it is valid only while someone holds the event.
  const std::u16string& text() const { return text_; }
  int32_t selectionStartPosition() const { return selectionStartPosition_; }
  int32_t selectionEndPosition() const { return selectionEndPosition_; }

 private:
  // Owned by the event, because the engine's call may be over long before the update step reads
  // it.
  std::u16string text_;
  int32_t selectionStartPosition_;
  int32_t selectionEndPosition_;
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

  const std::u16string& text() const { return text_; }
  int32_t selectionStartPosition() const { return selectionStartPosition_; }
  int32_t selectionEndPosition() const { return selectionEndPosition_; }
  // None when the request's configuration text did not parse.
  const std::shared_ptr<const ZELNativeKeyboardConfiguration>& configuration() const {
    return configuration_;
  }

 private:
  std::u16string text_;
  int32_t selectionStartPosition_;
  int32_t selectionEndPosition_;
  // Shared and const: a holder can keep the configuration after the event is gone, but cannot
  // change it through this pointer.
  std::shared_ptr<const ZELNativeKeyboardConfiguration> configuration_;
};

class ZELKeyboardHideEvent : public ZELIUnityEvent {
 public:
  int32_t getType() const override { return static_cast<int32_t>(EventType::KeyboardHide); }
  // Hiding twice in a row is hiding once.
  bool supersedes(const ZELIUnityEvent& queued, bool adjacent) const override {
    return adjacent && dynamic_cast<const ZELKeyboardHideEvent*>(&queued) != nullptr;
  }
};

}  // namespace zel
