#pragma once
// NSNotificationCenter. Observers are held weakly: one that has been released is skipped and
// forgotten. postNotification delivers synchronously, on the posting thread, to the observers of
// that name in registration order; an observer may post, add or remove observers meanwhile. One
// added during a post hears from the next post on; one removed during a post hears nothing more.

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace zel {

using NSNotificationName = std::string;

struct NSNotification {
  NSNotificationName name;
  std::unordered_map<std::string, std::any> userInfo;
};

class NSNotificationCenter {
 public:
  static NSNotificationCenter& defaultCenter();

  // addObserver:selector:name:object: with object nil (notifications from any sender).
  template <class T>
  void addObserver(const std::shared_ptr<T>& observer, void (T::*selector)(const NSNotification&),
                   const NSNotificationName& name) {
    std::weak_ptr<T> weak = observer;
    addObserver(std::weak_ptr<void>(observer), name, [weak, selector](const NSNotification& n) {
      if (auto strong = weak.lock()) ((*strong).*selector)(n);
    });
  }
  void removeObserver(const std::shared_ptr<void>& observer);
  void postNotification(const NSNotification& notification);

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  NSNotificationCenter();
  ~NSNotificationCenter();
  void addObserver(std::weak_ptr<void> observer, const NSNotificationName& name,
                   std::function<void(const NSNotification&)> deliver);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zel
