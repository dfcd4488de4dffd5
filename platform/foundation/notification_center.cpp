/*
 * Keeps registrations in one vector in the order added. A post copies the matching entries under
 * the lock and calls them after releasing it; each copy shares its atomic flag with the original,
 * which is how a removal reaches a post already under way.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>
#include <utility>

#include "platform/headless/notification_center.h"

namespace zel {
namespace {

// Compares ownership, not addresses, so it still gives an answer for observers that have expired.
bool sameOwner(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
  static NSNotificationCenter center;
  return center;
}

void NSNotificationCenter::addObserverImpl(std::weak_ptr<void> observer,
                                           const NSNotificationName& name,
                                           std::function<void(const NSNotification&)> deliver) {
  Entry entry{std::move(observer), name, std::move(deliver),
              std::make_shared<std::atomic<bool>>(true)};
  MutexLock lock(mutex_);
  entries_.push_back(std::move(entry));
}

void NSNotificationCenter::removeObserver(const std::shared_ptr<void>& observer) {
  // Empty weak pointers compare as the same owner, so a null key would match entries added with a
  // null observer.
  if (!observer) return;
  std::weak_ptr<void> key = observer;
  // Outlives the locked block, so callbacks and their captures are destroyed with the mutex free;
  // a destructor that re-entered the center would otherwise lock it twice.
  std::vector<Entry> removed;
  {
    MutexLock lock(mutex_);
    auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                      [&](const Entry& e) { return !sameOwner(e.observer, key); });
    for (auto it = keep; it != entries_.end(); ++it) {
      it->registered->store(false);
      removed.push_back(std::move(*it));
    }
    entries_.erase(keep, entries_.end());
  }
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
  std::vector<Entry> due;
  std::vector<Entry> released;
  {
    MutexLock lock(mutex_);
    auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                      [](const Entry& e) { return !e.observer.expired(); });
    for (auto it = keep; it != entries_.end(); ++it) released.push_back(std::move(*it));
    entries_.erase(keep, entries_.end());
    for (const Entry& e : entries_) {
      if (e.name == notification.name) due.push_back(e);
    }
  }
  released.clear();
  for (const Entry& e : due) {
    // Read just before each call: if A and B are due and A removes B, B's copy sees false and is
    // skipped.
    if (e.registered->load()) e.deliver(notification);
  }
}

void HeadlessNotificationCenter::removeAllObservers(NSNotificationCenter& center) {
  std::vector<NSNotificationCenter::Entry> removed;
  {
    MutexLock lock(center.mutex_);
    for (NSNotificationCenter::Entry& e : center.entries_) e.registered->store(false);
    removed.swap(center.entries_);
  }
}

}  // namespace zel
