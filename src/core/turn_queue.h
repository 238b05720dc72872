// Turns taken strictly in the order they were asked for.
//
// A TurnQueue hands out turns first come, first served: a caller lines up
// (which never blocks), may do work that needs no turn, then waits until
// every turn lined up before its own has ended. A turn ends when its Turn
// object goes away; a Turn that goes away without having waited gives up its
// place, and the line moves past it. Unlike a plain mutex, the order in which
// waiters are let through is the order in which they lined up.
//
// Thread safety: every member of TurnQueue may be called from any thread. A
// Turn belongs to one thread at a time; it may be moved to another. The queue
// must outlive every Turn it handed out. The queue's own mutex is held only
// to update the line, never while a turn's holder works.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>

namespace vidora {

class TurnQueue {
 public:
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    /// Ends the turn, or gives up the place in line when it has not begun.
    ~Turn();

    /// Blocks until every turn lined up before this one has ended; the turn
    /// has begun when this returns. Calling it again does nothing.
    void wait();

   private:
    friend class TurnQueue;
    Turn(TurnQueue* queue, std::uint64_t ticket) : queue_(queue), ticket_(ticket) {}

    TurnQueue* queue_;  // null once moved from
    std::uint64_t ticket_;
    bool waited_ = false;
  };

  TurnQueue() = default;
  TurnQueue(const TurnQueue&) = delete;
  TurnQueue& operator=(const TurnQueue&) = delete;

  /// A place at the back of the line. Returns at once.
  [[nodiscard]] Turn line_up();

  /// How many turns are blocked in `wait` right now.
  [[nodiscard]] std::size_t waiting() const;
  /// Blocks until at least `count` turns are blocked in `wait`, or until
  /// `deadline`; true when the count was reached. For observers (tests)
  /// that must know a caller stands in line before they go on.
  [[nodiscard]] bool await_waiting(std::size_t count,
                                   std::chrono::steady_clock::time_point deadline) const;

 private:
  void end(std::uint64_t ticket);

  mutable std::mutex mutex_;
  /// Signalled whenever the line changes: a turn ends, or one starts waiting.
  mutable std::condition_variable changed_;
  std::uint64_t next_ticket_ = 0;
  /// The ticket whose turn it is; every lower ticket has ended.
  std::uint64_t serving_ = 0;
  /// Tickets above `serving_` that ended before their turn came.
  std::set<std::uint64_t> given_up_;
  std::size_t waiting_ = 0;
};

}  // namespace vidora
