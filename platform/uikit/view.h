#pragma once
// UIKit's responder chain and view hierarchy: UIResponder, UIView, UIWindow, UIApplication.

#include <memory>
#include <set>
#include <vector>

#include "platform/coregraphics/geometry.h"

namespace zel {

class UIWindow;

// Touches and their events reach a responder's handlers as tokens: nothing here reads them.
class UITouch {};
class UIEvent {};

class UIResponder : public std::enable_shared_from_this<UIResponder> {
 public:
  UIResponder() = default;
  UIResponder(const UIResponder&) = delete;
  UIResponder& operator=(const UIResponder&) = delete;
  virtual ~UIResponder() = default;

  virtual bool canBecomeFirstResponder() const { return false; }
  // Fails (false) unless the responder can become first responder and lies in the key window.
  // Asking again while first responder changes nothing and answers true. The window's previous
  // first responder resigns first.
  virtual bool becomeFirstResponder();
  // Does nothing (false) when not first responder.
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  // Brings the keyboard of the focused input up to date with the input's current traits.
  virtual void reloadInputViews() {}
  // The next responder in the chain: a view's superview, none above a window.
  virtual UIResponder* nextResponder() const { return nullptr; }

  // Touches; unhandled, they travel up the responder chain.
  virtual void touchesBegan(const std::set<UITouch*>& touches, UIEvent* event);
  virtual void touchesMoved(const std::set<UITouch*>& touches, UIEvent* event);
  virtual void touchesEnded(const std::set<UITouch*>& touches, UIEvent* event);
  virtual void touchesCancelled(const std::set<UITouch*>& touches, UIEvent* event);
};

class UIView : public UIResponder {
 public:
  explicit UIView(CGRect frame = {});  // initWithFrame:
  ~UIView() override;                  // its subviews are left without a superview

  CGRect frame() const;
  void setFrame(CGRect frame);
  CGRect bounds() const;

  // A view already elsewhere moves; a view never holds itself or one of its ancestors.
  void addSubview(const std::shared_ptr<UIView>& view);
  // A view that leaves its window takes the focus of anything inside it along.
  void removeFromSuperview();
  UIView* superview() const;
  std::vector<std::shared_ptr<UIView>> subviews() const;
  UIWindow* window() const;

  virtual void drawRect(CGRect rect);

  void touchesBegan(const std::set<UITouch*>& touches, UIEvent* event) override;
  void touchesMoved(const std::set<UITouch*>& touches, UIEvent* event) override;
  void touchesEnded(const std::set<UITouch*>& touches, UIEvent* event) override;
  UIResponder* nextResponder() const override;

  // The platform's object behind this view, of the most derived framework class: each platform
  // implementation defines it.
  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  // For a framework subclass, whose platform object is of its own kind.
  explicit UIView(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

class UIWindow : public UIView {
 public:
  explicit UIWindow(CGRect frame);
  bool isKeyWindow() const;
  // convertRect:fromView: with no view: from screen coordinates into the window's. With a view:
  // from that view's coordinates into the window's.
  CGRect convertRect(CGRect rect, const UIView* fromView) const;
};

class UIApplication {
 public:
  static UIApplication& sharedApplication();
  // The key window, or none.
  std::shared_ptr<UIWindow> keyWindow() const;
};

}  // namespace zel
