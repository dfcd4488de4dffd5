/*
 * Keeps the view tree, the first responder and the passing of touches up that tree. A parent owns
 * its subviews through shared pointers while the superview link is a raw back pointer, so
 * attaching, detaching and destroying keep the two in step. A window holds its focused responder
 * weakly, and a change of focus resigns the old responder before it records the new one. A view
 * finds its window by climbing to the root, so it must be attached under the key window to gain
 * focus.
 */
#include "platform/uikit/view.h"

#include <algorithm>

#include "platform/headless/device.h"
#include "platform/headless/uikit.h"
#include "platform/headless/view_impl.h"
#include "platform/uikit/text_input.h"

namespace zel {

namespace {

UIWindow* windowOf(const UIResponder* responder) {
  const auto* view = dynamic_cast<const UIView*>(responder);
  return view != nullptr ? view->window() : nullptr;
}

bool isTextInput(const UIResponder* responder) {
  return dynamic_cast<const UITextInput*>(responder) != nullptr;
}

UIView::Impl* viewImpl(UIResponder* responder) {
  auto* view = dynamic_cast<UIView*>(responder);
  return view != nullptr ? &view->impl() : nullptr;
}

}  // namespace

// --- UIResponder ---------------------------------------------------------------------------

bool UIResponder::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  UIWindow* window = windowOf(this);
  if (window == nullptr || !window->isKeyWindow()) return false;
  std::shared_ptr<UIResponder> self = weak_from_this().lock();
  if (!self) return false;  // only a shared responder can be remembered by its window

  WindowImpl& w = windowImpl(*window);
  std::shared_ptr<UIResponder> previous = w.firstResponder.lock();
  if (previous == self) return true;

  bool fromAnotherInput = false;
  if (previous) {
    // Set for the length of this call, so that resignFirstResponder can tell a move to another
    // text input from a plain end of editing.
    w.incoming = this;
    bool resigned = previous->resignFirstResponder();
    w.incoming = nullptr;
    if (!resigned) return false;
    // The previous responder's end-of-editing work may already have moved the focus.
    std::shared_ptr<UIResponder> now = w.firstResponder.lock();
    // A nested call that focused this responder has already run its hook, so running it again
    // would begin editing twice. If another responder took the focus, it keeps it and this request
    // fails.
    if (now == self) return true;
    if (now) return false;
    fromAnotherInput = isTextInput(previous.get());
  }

  // Recorded before the hook runs, so isFirstResponder() is already true inside it.
  w.firstResponder = self;
  if (UIView::Impl* impl = viewImpl(this)) impl->didBecomeFirstResponder(fromAnotherInput);
  return true;
}

bool UIResponder::resignFirstResponder() {
  UIWindow* window = windowOf(this);
  if (window == nullptr) return false;
  WindowImpl& w = windowImpl(*window);
  if (w.firstResponder.lock().get() != this) return false;
  // Holds this responder through the hook below, whose work could release the last other
  // reference.
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();
  const bool toAnotherInput = w.incoming != nullptr && isTextInput(w.incoming);

  // Cleared before the hook, so a second resign from inside it returns false, and the hook may
  // focus another responder without this line wiping that out.
  w.firstResponder.reset();
  if (UIView::Impl* impl = viewImpl(this)) impl->didResignFirstResponder(toAnotherInput);
  return true;
}

bool UIResponder::isFirstResponder() const {
  UIWindow* window = windowOf(this);
  return window != nullptr && windowImpl(*window).firstResponder.lock().get() == this;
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

UIView::UIView(CGRect frame) : UIView(std::make_unique<Impl>(frame)) {}

// Subclasses hand in their own kind of Impl here, which their later downcasts rely on.
UIView::UIView(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

UIView::~UIView() {
  // A subview can outlive this view through other shared references, so its raw back pointer is
  // cleared.
  for (const auto& view : impl_->subviews) view->impl_->superview = nullptr;
}

CGRect UIView::frame() const { return impl_->frame; }

void UIView::setFrame(CGRect frame) { impl_->frame = frame; }

CGRect UIView::bounds() const { return {{0, 0}, impl_->frame.size}; }

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
  if (!view || view.get() == this) return;
  for (const UIView* v = this; v != nullptr; v = v->impl_->superview) {
    if (v == view.get()) return;  // a view cannot hold one of its own ancestors
  }
  std::shared_ptr<UIView> keep = view;
  // Also taken when the view is already a child here, which moves it to the end: adding A to A, B,
  // C gives B, C, A. A focused view loses the focus on the way.
  if (keep->impl_->superview != nullptr) keep->removeFromSuperview();
  keep->impl_->superview = this;
  impl_->subviews.push_back(std::move(keep));
}

void UIView::removeFromSuperview() {
  if (impl_->superview == nullptr) return;
  // The erase below may drop the last other reference to this view while its predicate still
  // compares against this.
  std::shared_ptr<UIResponder> keepAlive = weak_from_this().lock();

  // The focus is given up while the superview links are intact, because resignFirstResponder
  // climbs them to find the window. Climbing from the focused view finds this view whether it or a
  // descendant has the focus.
  if (UIWindow* w = window()) {
    if (std::shared_ptr<UIResponder> focused = windowImpl(*w).firstResponder.lock()) {
      for (auto* v = dynamic_cast<const UIView*>(focused.get()); v != nullptr;
           v = v->impl_->superview) {
        if (v == this) {
          focused->resignFirstResponder();
          break;
        }
      }
    }
  }

  UIView* parent = impl_->superview;
  impl_->superview = nullptr;
  auto& siblings = parent->impl_->subviews;
  siblings.erase(
      std::remove_if(siblings.begin(), siblings.end(),
                     [this](const std::shared_ptr<UIView>& v) { return v.get() == this; }),
      siblings.end());
}

UIView* UIView::superview() const { return impl_->superview; }

std::vector<std::shared_ptr<UIView>> UIView::subviews() const { return impl_->subviews; }

UIWindow* UIView::window() const {
  const UIView* root = this;
  while (root->impl_->superview != nullptr) root = root->impl_->superview;
  // Null for a tree whose root is not a window; a window at the root answers itself.
  return dynamic_cast<UIWindow*>(const_cast<UIView*>(root));
}

void UIView::drawRect(CGRect rect) { (void)rect; }

void UIView::touchesBegan(const std::set<UITouch*>& touches, UIEvent* event) {
  // Counts the calls that reach this base method, so an override that does not call it leaves the
  // count alone. Touches passed up from a subview count here too.
  ++impl_->baseTouches;
  UIResponder::touchesBegan(touches, event);
}

void UIView::touchesMoved(const std::set<UITouch*>& touches, UIEvent* event) {
  ++impl_->baseTouches;
  UIResponder::touchesMoved(touches, event);
}

void UIView::touchesEnded(const std::set<UITouch*>& touches, UIEvent* event) {
  ++impl_->baseTouches;
  UIResponder::touchesEnded(touches, event);
}

// Null at the root of the tree, which ends the forwarding of touches.
UIResponder* UIView::nextResponder() const { return impl_->superview; }

// --- UIWindow ------------------------------------------------------------------------------

UIWindow::UIWindow(CGRect frame) : UIView(std::make_unique<WindowImpl>(frame)) {}

bool UIWindow::isKeyWindow() const {
  return UIApplication::sharedApplication().keyWindow().get() == this;
}

CGRect UIWindow::convertRect(CGRect rect, const UIView* fromView) const {
  // Into screen coordinates first: a view's origin is its frame's origin within its superview,
  // and a window's frame is in screen coordinates.
  CGPoint screen = rect.origin;
  // A null fromView skips the climb, so rect is taken as screen coordinates. For a window at (10,
  // 20) holding a view at (5, 5), the point (1, 1) becomes (16, 26) on screen and (6, 6) in the
  // window.
  for (const UIView* v = fromView; v != nullptr; v = v->superview()) {
    screen.x += v->frame().origin.x;
    screen.y += v->frame().origin.y;
  }
  CGPoint own = frame().origin;
  return {{screen.x - own.x, screen.y - own.y}, rect.size};
}

// --- UIApplication -------------------------------------------------------------------------

UIApplication& UIApplication::sharedApplication() {
  static UIApplication application;
  return application;
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const {
  return HeadlessDevice::shared().keyWindow();
}

// --- The controls of the headless model ----------------------------------------------------

int HeadlessView::baseTouchCount(const UIView& view) { return view.impl().baseTouches; }

// The pointer does not keep the responder alive, as the lock ends with this call.
UIResponder* HeadlessView::firstResponder(const UIWindow& window) {
  return windowImpl(window).firstResponder.lock().get();
}

}  // namespace zel
