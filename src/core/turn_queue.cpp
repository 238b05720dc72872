/*
 * Runs a ticket line: line_up hands out rising tickets, and wait blocks until serving_ equals the
 * turn's ticket. A Turn's destructor passes its ticket to end, which advances serving_ or, when
 * the turn has not come yet, files the ticket in given_up_. All shared counters change under
 * mutex_, and changed_ announces each change.
 */
#include "core/turn_queue.h"

#include <utility>

namespace vidora {

TurnQueue::Turn::Turn(Turn&& other) noexcept
    : queue_(std::exchange(other.queue_, nullptr)),
      ticket_(other.ticket_),
      waited_(other.waited_) {}

TurnQueue::Turn::~Turn() {
  if (queue_ != nullptr) queue_->end(ticket_);
}

void TurnQueue::Turn::wait() {
  if (queue_ == nullptr || waited_) return;
  std::unique_lock lock(queue_->mutex_);
  ++queue_->waiting_;
  // Wakes await_waiting observers, which wait on the same condition for waiting_ to rise.
  queue_->changed_.notify_all();
  queue_->changed_.wait(lock, [this] { return queue_->serving_ == ticket_; });
  --queue_->waiting_;
  waited_ = true;
}

TurnQueue::Turn TurnQueue::line_up() {
  std::lock_guard lock(mutex_);
  return Turn(this, next_ticket_++);
}

std::size_t TurnQueue::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

bool TurnQueue::await_waiting(std::size_t count,
                              std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] { return waiting_ >= count; });
}

void TurnQueue::end(std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  if (ticket != serving_) {
    // Its turn has not come: the line skips it when it gets there.
    given_up_.insert(ticket);
    return;
  }
  ++serving_;
  // Skips tickets given up earlier: with serving 3 and given_up {4, 6}, ending 3 leaves serving 5
  // and given_up {6}.
  while (!given_up_.empty() && *given_up_.begin() == serving_) {
    given_up_.erase(given_up_.begin());
    ++serving_;
  }
  changed_.notify_all();
}

}  // namespace vidora
