/*
 * Keeps events in a doubly linked chain that grows at lastNode_, with count_ tracking its length.
 * Single removals all go through unlinkLocked, which hands back the detached node still holding
 * its event, so a caller can let it die once the mutex is free. enqueue stamps each node from
 * enqueued_, and dequeueUpTo compares those stamps with a mark read earlier through enqueuedCount.
 */
#include "bridge/threadsafe_queue.h"

#include <utility>

#include "platform/foundation/thread.h"

namespace zel {

namespace {

// Frees a chain node by node: letting the owning links unwind recursively would use one stack
// frame per node.
void releaseChain(std::unique_ptr<ZELQueueNode> node) {
  while (node) {
    std::unique_ptr<ZELQueueNode> next = std::move(node->next);
    // The back link is a raw pointer, so it is cleared before the assignment below frees the node
    // it points to.
    if (next) next->previous = nullptr;
    node = std::move(next);
  }
}

}  // namespace

ZELThreadsafeQueue::~ZELThreadsafeQueue() { releaseChain(std::move(firstNode_)); }

void ZELThreadsafeQueue::enqueue(std::shared_ptr<ZELIUnityEvent> value) {
  auto node = std::make_unique<ZELQueueNode>(std::move(value));
  node->fromMainThread = NSThread::isMainThread();
  // Values that leave here are released after the lock (declared before it).
  std::unique_ptr<ZELQueueNode> superseded, oldest;
  MutexLock lock(queueLock_);
  // Superseding runs before the capacity check because it may free a place: with capacity 3 and
  // three values queued, a match drops count_ to 2 and the oldest value stays.
  if (requests_ && node->value) superseded = takeSupersededLocked(*node->value);
  if (count_ >= capacity_) oldest = unlinkLocked(firstNode_.get());
  // Numbers are never reused, so removals leave gaps but the chain stays in ascending order, which
  // dequeueUpTo relies on.
  node->number = enqueued_++;
  ZELQueueNode* added = node.get();
  if (!firstNode_) {
    firstNode_ = std::move(node);
    count_ = 1;
  } else {
    added->previous = lastNode_;
    lastNode_->next = std::move(node);
    ++count_;
  }
  lastNode_ = added;
}

std::unique_ptr<ZELQueueNode> ZELThreadsafeQueue::unlinkLocked(ZELQueueNode* node) {
  // A reference to whichever link owns the node, so the head and later nodes are removed by the
  // same steps.
  std::unique_ptr<ZELQueueNode>& owner = node->previous ? node->previous->next : firstNode_;
  std::unique_ptr<ZELQueueNode> taken = std::move(owner);
  // Moving next out also empties it in the taken node; otherwise releasing that node would free
  // all its followers.
  owner = std::move(taken->next);
  if (owner) {
    owner->previous = taken->previous;
  } else {
    lastNode_ = taken->previous;
  }
  taken->previous = nullptr;
  --count_;
  return taken;
}

std::unique_ptr<ZELQueueNode> ZELThreadsafeQueue::takeSupersededLocked(
    const ZELIUnityEvent& newer) {
  // The capacity bounds this walk.
  for (ZELQueueNode* node = lastNode_; node != nullptr; node = node->previous) {
    // The walk must stop here, since the unlinked node no longer leads to the rest of the chain.
    if (node->value && newer.supersedes(*node->value, node == lastNode_)) return unlinkLocked(node);
  }
  return nullptr;
}

std::shared_ptr<ZELIUnityEvent> ZELThreadsafeQueue::dequeue() {
  std::unique_ptr<ZELQueueNode> first;
  {
    MutexLock lock(queueLock_);
    if (!firstNode_) return nullptr;
    first = unlinkLocked(firstNode_.get());
  }
  return std::move(first->value);
}

uint64_t ZELThreadsafeQueue::enqueuedCount() const {
  MutexLock lock(queueLock_);
  return enqueued_;
}

std::shared_ptr<ZELIUnityEvent> ZELThreadsafeQueue::dequeueUpTo(uint64_t mark) {
  std::unique_ptr<ZELQueueNode> taken;
  {
    MutexLock lock(queueLock_);
    // Values before the mark are all at the front; past them, only the main thread's count.
    ZELQueueNode* node = firstNode_.get();
    // With mark 2 and nodes 2 (another thread) and 3 (main thread), node 2 is skipped and 3 is
    // taken.
    while (node != nullptr && node->number >= mark && !node->fromMainThread)
      node = node->next.get();
    if (node == nullptr) return nullptr;
    taken = unlinkLocked(node);
  }
  return std::move(taken->value);
}

bool ZELThreadsafeQueue::contains(const ZELIUnityEvent* value) const {
  MutexLock lock(queueLock_);
  if (count_ == 0) return false;
  for (const ZELQueueNode* node = firstNode_.get(); node != nullptr; node = node->next.get()) {
    if (node->value.get() == value) return true;
  }
  return false;
}

uint64_t ZELThreadsafeQueue::getCount() const {
  MutexLock lock(queueLock_);
  return count_;
}

void ZELThreadsafeQueue::clear() {
  std::unique_ptr<ZELQueueNode> chain;
  {
    MutexLock lock(queueLock_);
    // enqueued_ is left alone, so marks taken before a clear still compare correctly with later
    // numbers.
    chain = std::move(firstNode_);
    lastNode_ = nullptr;
    count_ = 0;
  }
  // Events are released outside the lock, before clear returns.
  releaseChain(std::move(chain));
}

bool ZELThreadsafeQueue::checkInvariants() const {
  MutexLock lock(queueLock_);
  if (count_ == 0) return !firstNode_ && lastNode_ == nullptr;
  if (!firstNode_ || lastNode_ == nullptr) return false;
  if (firstNode_->previous != nullptr || lastNode_->next) return false;
  uint64_t forward = 0;
  const ZELQueueNode* last = nullptr;
  for (const ZELQueueNode* node = firstNode_.get(); node != nullptr; node = node->next.get()) {
    if (node->previous != last) return false;
    last = node;
    // Stopping past count_ ends the walk even if the links form a cycle.
    if (++forward > count_) return false;
  }
  if (forward != count_ || last != lastNode_) return false;
  uint64_t backward = 0;
  for (const ZELQueueNode* node = lastNode_; node != nullptr; node = node->previous) {
    if (++backward > count_) return false;
  }
  return backward == count_;
}

}  // namespace zel
