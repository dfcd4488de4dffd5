#pragma once
// What the headless UIKit keeps behind each view and window (platform/uikit/view.h), and the
// hooks through which a focus change reaches a text input. Only the headless implementation and
// its controls read it.

#include <memory>
#include <vector>

#include "platform/coregraphics/geometry.h"
#include "platform/uikit/view.h"

namespace zel {

struct UIView::Impl {
  explicit Impl(CGRect viewFrame) : frame(viewFrame) {}
  virtual ~Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Called inside the focus change, once the window has recorded it; fromAnotherInput (and
  // toAnotherInput) tell whether the focus moves straight between two text inputs.
  virtual void didBecomeFirstResponder(bool fromAnotherInput) { (void)fromAnotherInput; }
  virtual void didResignFirstResponder(bool toAnotherInput) { (void)toAnotherInput; }

  UIView* owner = nullptr;  // set by the view's constructor
  CGRect frame;
  UIView* superview = nullptr;
  std::vector<std::shared_ptr<UIView>> subviews;
  int baseTouches = 0;  // the touches that reached UIView's own handlers
};

struct WindowImpl : UIView::Impl {
  using Impl::Impl;
  std::weak_ptr<UIResponder> firstResponder;
  // The responder taking the focus while the previous one resigns.
  const UIResponder* incoming = nullptr;
};

inline WindowImpl& windowImpl(const UIWindow& window) {
  return static_cast<WindowImpl&>(window.impl());
}

}  // namespace zel
