/*
 * Implements the view tree and the focus and touch handling that run over it. Views own their
 * subviews and point back with raw superview pointers; window lookup, touch forwarding and
 * coordinate conversion climb those pointers. The window remembers its first responder weakly, and
 * a focus change updates that record first, then runs the responder's hook, then tells the system
 * keyboard. Hooks may move the focus again, so the state is read afresh after them.
 */
#include "platform/uikit/view.h"

#include <algorithm>

#include "platform/headless/system_keyboard.h"
#include "platform/uikit/text_input.h"

namespace zel {

namespace {

UITextInputView* asTextInput(const UIResponder* responder) {
  return dynamic_cast<UITextInputView*>(const_cast<UIResponder*>(responder));
}

}  // namespace

// --- UIResponder ---------------------------------------------------------------------------

bool UIResponder::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  UIWindow* window = responderWindow();
  if (window == nullptr || !window->isKeyWindow()) return false;
  std::shared_ptr<UIResponder> self = weak_from_this().lock();
  if (!self) return false;  // only a shared responder can be remembered by its window

  std::shared_ptr<UIResponder> previous = window->firstResponder_.lock();
  if (previous == self) return true;

  bool fromAnotherInput = false;
  if (previous) {
    // Set just while the previous responder resigns, so that its resignFirstResponder() can tell
    // the keyboard whether another text input takes over.
    window->incoming_ = this;
    bool resigned = previous->resignFirstResponder();
    window->incoming_ = nullptr;
    if (!resigned) return false;
    // The previous responder's end-of-editing work may already have moved the focus.
    std::shared_ptr<UIResponder> now = window->firstResponder_.lock();
    // A hook of the previous responder may already have focused this one, in which case the nested
    // call did all the work and its hook must not run twice. If another responder got the focus,
    // it keeps it.
    if (now == self) return true;
    if (now) return false;
    fromAnotherInput = asTextInput(previous.get()) != nullptr;
  }

  window->firstResponder_ = self;
  didBecomeFirstResponder();
  // didBecomeFirstResponder() may have given the focus up again; the keyboard is then not told of
  // an input that no longer has it.
  if (UITextInputView* input = asTextInput(this); input != nullptr && isFirstResponder()) {
    SystemKeyboard::shared().inputDidBecomeFirstResponder(*input, fromAnotherInput);
  }
  return true;
}

bool UIResponder::resignFirstResponder() {
  UIWindow* window = responderWindow();
  if (window == nullptr || window->firstResponder_.lock().get() != this) return false;
  // The window holds the responder weakly, so without this reference the hook could release the
  // last owner while this method still runs.
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();
  // Read before the hook, because a focus change made there can overwrite incoming_.
  bool toAnotherInput = window->incoming_ != nullptr && asTextInput(window->incoming_) != nullptr;

  window->firstResponder_.reset();
  didResignFirstResponder();
  if (UITextInputView* input = asTextInput(this); input != nullptr && !isFirstResponder()) {
    SystemKeyboard::shared().inputDidResignFirstResponder(*input, toAnotherInput);
  }
  return true;
}

bool UIResponder::isFirstResponder() const {
  UIWindow* window = responderWindow();
  return window != nullptr && window->firstResponder_.lock().get() == this;
}

void UIResponder::touchesBegan(const std::set<UITouch*>& touches, UIEvent* event) {
  if (UIResponder* next = nextResponder()) next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const std::set<UITouch*>& touches, UIEvent* event) {
  if (UIResponder* next = nextResponder()) next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const std::set<UITouch*>& touches, UIEvent* event) {
  if (UIResponder* next = nextResponder()) next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const std::set<UITouch*>& touches, UIEvent* event) {
  if (UIResponder* next = nextResponder()) next->touchesCancelled(touches, event);
}

// --- UIView --------------------------------------------------------------------------------

UIView::UIView(CGRect frame) : frame_(frame) {}

UIView::~UIView() {
  // Subviews may have other owners and outlive this view, so their raw back pointers are cleared.
  for (const auto& view : subviews_) view->superview_ = nullptr;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
  if (!view || view.get() == this) return;
  for (const UIView* v = this; v != nullptr; v = v->superview_) {
    if (v == view.get()) return;  // a view cannot hold one of its own ancestors
  }
  // The argument may refer to the old parent's own subviews_ element, which removeFromSuperview()
  // erases; the copy keeps the view alive. Adding a view again to the same parent moves it to the
  // end.
  std::shared_ptr<UIView> keep = view;
  if (keep->superview_ != nullptr) keep->removeFromSuperview();
  keep->superview_ = this;
  subviews_.push_back(std::move(keep));
}

void UIView::removeFromSuperview() {
  if (superview_ == nullptr) return;
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();

  // A view that leaves its window takes the focus of anything inside it along.
  if (UIWindow* w = window(); w != nullptr && w->firstResponder() != nullptr) {
    // Focus must be resigned while superview_ is still set: resignFirstResponder() finds the
    // window by climbing the tree, and would return false for a detached view.
    std::shared_ptr<UIResponder> focused = w->firstResponder()->weak_from_this().lock();
    for (auto* v = dynamic_cast<const UIView*>(focused.get()); v != nullptr; v = v->superview_) {
      if (v == this) {
        focused->resignFirstResponder();
        break;
      }
    }
  }

  UIView* parent = superview_;
  superview_ = nullptr;
  auto& siblings = parent->subviews_;
  siblings.erase(
      std::remove_if(siblings.begin(), siblings.end(),
                     [this](const std::shared_ptr<UIView>& v) { return v.get() == this; }),
      siblings.end());
}

UIWindow* UIView::window() const {
  const UIView* root = this;
  while (root->superview_ != nullptr) root = root->superview_;
  // Null when the topmost view is not a window; a window without a superview yields itself.
  return dynamic_cast<UIWindow*>(const_cast<UIView*>(root));
}

void UIView::drawRect(CGRect rect) { (void)rect; }

void UIView::touchesBegan(const std::set<UITouch*>& touches, UIEvent* event) {
  ++baseTouches_;
  UIResponder::touchesBegan(touches, event);
}

void UIView::touchesMoved(const std::set<UITouch*>& touches, UIEvent* event) {
  ++baseTouches_;
  UIResponder::touchesMoved(touches, event);
}

void UIView::touchesEnded(const std::set<UITouch*>& touches, UIEvent* event) {
  ++baseTouches_;
  UIResponder::touchesEnded(touches, event);
}

UIResponder* UIView::nextResponder() const { return superview_; }

// --- UIWindow ------------------------------------------------------------------------------

UIWindow::UIWindow(CGRect frame) : UIView(frame) {}

bool UIWindow::isKeyWindow() const {
  return UIApplication::sharedApplication().keyWindow().get() == this;
}

UIResponder* UIWindow::firstResponder() const { return firstResponder_.lock().get(); }

CGRect UIWindow::convertRect(CGRect rect, const UIView* fromView) const {
  // Into screen coordinates first: a view's origin is its frame's origin within its superview,
  // and a window's frame is in screen coordinates.
  CGPoint screen = rect.origin;
  // A null fromView skips the loop, leaving rect in screen coordinates. For a window at (10, 20)
  // holding a view at (5, 5), the view's point (1, 1) becomes (16, 26) on screen and (6, 6) in the
  // window.
  for (const UIView* v = fromView; v != nullptr; v = v->superview()) {
    screen.x += v->frame().origin.x;
    screen.y += v->frame().origin.y;
  }
  CGPoint own = frame().origin;
  return {{screen.x - own.x, screen.y - own.y}, rect.size};
}

}  // namespace zel
