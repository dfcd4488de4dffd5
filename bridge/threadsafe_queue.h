#pragma once
// The locked first-in first-out queue through which the engine's requests reach the main thread.
// Every operation holds queueLock for its whole run. A node owns the node after it; the link back
// is plain, so no pair of nodes keeps itself alive and a leaving node is released at once.
//
// A queue of requests (made with a capacity) stays bounded however fast engine threads post: a
// value enqueued lets go a queued one that it supersedes (ZELIUnityEvent::supersedes), and when
// the queue holds `capacity` values, the oldest gives way to it.

#include <cstdint>
#include <memory>

#include "bridge/events.h"
#include "platform/foundation/mutex.h"

namespace zel {

class ZELQueueNode {
 public:
  explicit ZELQueueNode(std::shared_ptr<ZELIUnityEvent> event)
      : value(std::move(event)) {}  // initWithValue:
  std::shared_ptr<ZELIUnityEvent> value;
  std::unique_ptr<ZELQueueNode> next;  // towards the newest
  ZELQueueNode* previous = nullptr;    // towards the oldest
  uint64_t number = 0;                 // how many values were enqueued before this one
  bool fromMainThread = false;         // enqueued on the main loop's thread
};

class ZELThreadsafeQueue {
 public:
  ZELThreadsafeQueue() = default;  // every value kept, however many
  explicit ZELThreadsafeQueue(uint64_t capacity) : capacity_(capacity), requests_(true) {}
  ~ZELThreadsafeQueue();  // iterative, so a long chain cannot exhaust the stack
  ZELThreadsafeQueue(const ZELThreadsafeQueue&) = delete;
  ZELThreadsafeQueue& operator=(const ZELThreadsafeQueue&) = delete;

  void enqueue(std::shared_ptr<ZELIUnityEvent> value);
  std::shared_ptr<ZELIUnityEvent> dequeue();  // none when empty
  // How many values were ever enqueued: a mark that a later dequeueUpTo measures against.
  uint64_t enqueuedCount() const;
  // The oldest value among the first `mark` ever enqueued, else the oldest that the main thread
  // enqueued; none when there is neither. Values other threads enqueued after the mark stay, in
  // their order.
  std::shared_ptr<ZELIUnityEvent> dequeueUpTo(uint64_t mark);
  bool contains(const ZELIUnityEvent* value) const;  // by identity
  uint64_t getCount() const;
  void clear();

  // For tests: whether the links agree with the count, walked both ways under the lock.
  bool checkInvariants() const;

 private:
  const uint64_t capacity_ = UINT64_MAX;  // at least 1
  const bool requests_ = false;
  mutable Mutex queueLock_;
  // The nodes in the chain, too, are reached only under the lock.
  std::unique_ptr<ZELQueueNode> firstNode_ ZEL_GUARDED_BY(queueLock_) ZEL_PT_GUARDED_BY(queueLock_);
  ZELQueueNode* lastNode_ ZEL_GUARDED_BY(queueLock_) ZEL_PT_GUARDED_BY(queueLock_) = nullptr;
  uint64_t count_ ZEL_GUARDED_BY(queueLock_) = 0;
  uint64_t enqueued_ ZEL_GUARDED_BY(queueLock_) = 0;

  // Takes `node` out of the chain.
  std::unique_ptr<ZELQueueNode> unlinkLocked(ZELQueueNode* node) ZEL_REQUIRES(queueLock_);
  // Takes out the newest queued value that `newer` supersedes, if any.
  std::unique_ptr<ZELQueueNode> takeSupersededLocked(const ZELIUnityEvent& newer)
      ZEL_REQUIRES(queueLock_);
};

}  // namespace zel
