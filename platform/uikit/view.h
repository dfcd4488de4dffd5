#pragma once
// UIResponder, UIView, UIWindow, UIApplication.

#include <memory>
#include <set>
#include <vector>

#include "platform/coregraphics/geometry.h"

namespace zel {

class UIWindow;
struct UITouch {};
struct UIEvent {};

class UIResponder : public std::enable_shared_from_this<UIResponder> {
 public:
  virtual ~UIResponder() = default;
  virtual bool canBecomeFirstResponder() const { return false; }
  // Fails (false) unless the responder can become first responder and lies in the key window.
  // Asking again while first responder changes nothing and answers true. A previous first
  // responder of the window resigns first.
  virtual bool becomeFirstResponder();
  // Does nothing (false) when not first responder.
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  virtual void reloadInputViews() {}
  // The next responder in the chain: a view's superview, none above a window.
  virtual UIResponder* nextResponder() const { return nullptr; }

  // Touches; a view passes them up its superview chain.
  virtual void touchesBegan(const std::set<UITouch*>& touches, UIEvent* event);
  virtual void touchesMoved(const std::set<UITouch*>& touches, UIEvent* event);
  virtual void touchesEnded(const std::set<UITouch*>& touches, UIEvent* event);
  virtual void touchesCancelled(const std::set<UITouch*>& touches, UIEvent* event);

 protected:
  // Called inside the focus change, after the window records the new first responder.
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
  virtual UIWindow* responderWindow() const { return nullptr; }
  friend class UIWindow;
};

class UIView : public UIResponder {
 public:
  explicit UIView(CGRect frame = {});  // initWithFrame:
  ~UIView() override;                  // its subviews are left without a superview
  CGRect frame() const { return frame_; }
  void setFrame(CGRect frame) { frame_ = frame; }
  CGRect bounds() const { return {{0, 0}, frame_.size}; }

  void addSubview(const std::shared_ptr<UIView>& view);
  void removeFromSuperview();
  UIView* superview() const { return superview_; }
  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  UIWindow* window() const;

  virtual void drawRect(CGRect rect);

  void touchesBegan(const std::set<UITouch*>& touches, UIEvent* event) override;
  void touchesMoved(const std::set<UITouch*>& touches, UIEvent* event) override;
  void touchesEnded(const std::set<UITouch*>& touches, UIEvent* event) override;
  UIResponder* nextResponder() const override;

 protected:
  UIWindow* responderWindow() const override { return window(); }

 private:
  friend class HeadlessView;
  CGRect frame_;
  UIView* superview_ = nullptr;
  std::vector<std::shared_ptr<UIView>> subviews_;
  int baseTouches_ = 0;  // the touches that reached UIView's own handlers
};

class UIWindow : public UIView {
 public:
  explicit UIWindow(CGRect frame);
  bool isKeyWindow() const;
  UIResponder* firstResponder() const;
  // convertRect:fromView: with no view: from screen coordinates into the window's. With a view:
  // from that view's coordinates into the window's.
  CGRect convertRect(CGRect rect, const UIView* fromView) const;

 private:
  friend class UIResponder;
  std::weak_ptr<UIResponder> firstResponder_;
  // The responder taking the focus while the previous one resigns.
  const UIResponder* incoming_ = nullptr;
};

class UIApplication {
 public:
  static UIApplication& sharedApplication();
  // The key window, or none (device setting keyWindow false).
  std::shared_ptr<UIWindow> keyWindow() const;
};

}  // namespace zel
