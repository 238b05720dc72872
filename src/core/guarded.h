// A value behind a mutex that remembers failures.
//
// `Guarded<T>` owns a T and the one mutex that protects it. `lock()` returns
// an access object that holds the mutex for its lifetime. If an exception
// leaves the critical section (the access object is destroyed during stack
// unwinding), the lock is marked poisoned for the rest of the process. Later
// users still get the lock and the value; they check `poisoned()` and decide
// for themselves what to do, as the owner of each structure documents.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace vidora {

template <typename T>
class Guarded {
 public:
  class Access {
   public:
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    ~Access() {
      if (std::uncaught_exceptions() > exceptions_on_entry_) {
        owner_->poisoned_.store(true, std::memory_order_relaxed);
      }
    }

    /// True when some earlier holder left through an exception.
    [[nodiscard]] bool poisoned() const {
      return owner_->poisoned_.load(std::memory_order_relaxed);
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Access(Guarded* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_on_entry_(std::uncaught_exceptions()) {}

    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_on_entry_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] Access lock() { return Access(this); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace vidora
