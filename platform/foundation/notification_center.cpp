/*
 * Keeps a list of observer entries behind one mutex and delivers from a copy of the matching ones,
 * so no callable runs or is destroyed while the mutex is held. The copies share an atomic flag
 * with the stored entries, which is how a removal made during delivery reaches a post already
 * under way. Entries whose observer has expired are dropped at the next post, whatever its name.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "platform/foundation/mutex.h"
#include "platform/headless/notification_center.h"

namespace zel {
namespace {

// Equal when neither orders before the other by control block. This still identifies an observer
// after it has expired, when lock() would give null for both.
bool sameOwner(const std::weak_ptr<void>& a, const std::weak_ptr<void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

struct NSNotificationCenter::Impl {
  struct Entry {
    std::weak_ptr<void> observer;
    NSNotificationName name;
    std::function<void(const NSNotification&)> deliver;
    std::shared_ptr<std::atomic<bool>> registered;
  };
  Mutex mutex;
  std::vector<Entry> entries ZEL_GUARDED_BY(mutex);
};

NSNotificationCenter::NSNotificationCenter() : impl_(std::make_unique<Impl>()) {}

NSNotificationCenter::~NSNotificationCenter() = default;

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
  static NSNotificationCenter center;
  return center;
}

void NSNotificationCenter::addObserver(std::weak_ptr<void> observer, const NSNotificationName& name,
                                       std::function<void(const NSNotification&)> deliver) {
  Impl::Entry entry{std::move(observer), name, std::move(deliver),
                    std::make_shared<std::atomic<bool>>(true)};
  MutexLock lock(impl_->mutex);
  impl_->entries.push_back(std::move(entry));
}

void NSNotificationCenter::removeObserver(const std::shared_ptr<void>& observer) {
  if (!observer) return;
  std::weak_ptr<void> key = observer;
  // Released outside the lock: an entry's callable may hold the last reference to something
  // whose destructor posts or observes.
  std::vector<Impl::Entry> removed;
  {
    MutexLock lock(impl_->mutex);
    auto& entries = impl_->entries;
    auto keep = std::stable_partition(entries.begin(), entries.end(), [&](const Impl::Entry& e) {
      return !sameOwner(e.observer, key);
    });
    for (auto it = keep; it != entries.end(); ++it) {
      // The flag is cleared before the move, since moving the entry leaves its shared_ptr null.
      it->registered->store(false);
      removed.push_back(std::move(*it));
    }
    entries.erase(keep, entries.end());
  }
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
  std::vector<Impl::Entry> due;
  std::vector<Impl::Entry> released;
  {
    MutexLock lock(impl_->mutex);
    auto& entries = impl_->entries;
    auto keep = std::stable_partition(entries.begin(), entries.end(),
                                      [](const Impl::Entry& e) { return !e.observer.expired(); });
    for (auto it = keep; it != entries.end(); ++it) released.push_back(std::move(*it));
    entries.erase(keep, entries.end());
    for (const Impl::Entry& e : entries) {
      if (e.name == notification.name) due.push_back(e);
    }
  }
  // The callables of expired observers are destroyed here, after the lock is released and before
  // delivery starts.
  released.clear();
  for (const Impl::Entry& e : due) {
    // Read just before each call: if the first of two due observers removes the second, the
    // second's flag is already false and it is skipped.
    if (e.registered->load()) e.deliver(notification);
  }
}

void HeadlessNotificationCenter::removeAllObservers(NSNotificationCenter& center) {
  std::vector<NSNotificationCenter::Impl::Entry> removed;
  {
    NSNotificationCenter::Impl& impl = center.impl();
    MutexLock lock(impl.mutex);
    // A post already delivering from its copies skips the rest once these flags are false.
    for (NSNotificationCenter::Impl::Entry& e : impl.entries) e.registered->store(false);
    removed.swap(impl.entries);
  }
}

}  // namespace zel
