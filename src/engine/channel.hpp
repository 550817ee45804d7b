#pragma once
// A bounded channel holding at most one message, with one sending and one receiving end.
// The receiver sees the end of the channel when the sender is gone and nothing is left;
// the sender sees it when the receiver is gone.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vorla {

template <typename T>
class OneSlotChannel {
 public:
  class Sender;
  class Receiver;

  // A connected pair of ends.
  static std::pair<Sender, Receiver> make() {
    auto shared = std::make_shared<Shared>();
    return {Sender(shared), Receiver(shared)};
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> slot;
    bool sender_alive = true;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
      if (this != &other) {
        close();
        shared_ = std::move(other.shared_);
      }
      return *this;
    }
    ~Sender() { close(); }

    // Never blocks. False when the slot is full or the receiver is gone; the message is
    // then left untouched in `message`.
    bool try_send(T& message) {
      if (!shared_) return false;
      {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->receiver_alive || shared_->slot) return false;
        shared_->slot.emplace(std::move(message));
      }
      shared_->changed.notify_all();
      return true;
    }

    // Waits for room as long as it takes. False when the receiver is gone.
    bool send(T message) {
      if (!shared_) return false;
      {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait(lock, [&] { return !shared_->receiver_alive || !shared_->slot; });
        if (!shared_->receiver_alive) return false;
        shared_->slot.emplace(std::move(message));
      }
      shared_->changed.notify_all();
      return true;
    }

   private:
    friend class OneSlotChannel;
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void close() {
      if (!shared_) return;
      {
        std::lock_guard lock(shared_->mutex);
        shared_->sender_alive = false;
      }
      shared_->changed.notify_all();
      shared_.reset();
    }
    std::shared_ptr<Shared> shared_;
  };

  class Receiver {
   public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        close();
        shared_ = std::move(other.shared_);
      }
      return *this;
    }
    ~Receiver() { close(); }

    // Blocks for the next message; nothing when the sender is gone and the slot is empty.
    std::optional<T> receive() {
      if (!shared_) return std::nullopt;
      std::optional<T> message;
      {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait(lock, [&] { return shared_->slot || !shared_->sender_alive; });
        if (!shared_->slot) return std::nullopt;
        message.emplace(std::move(*shared_->slot));
        shared_->slot.reset();
      }
      shared_->changed.notify_all();
      return message;
    }

    // Takes a waiting message without blocking.
    std::optional<T> try_receive() {
      if (!shared_) return std::nullopt;
      std::optional<T> message;
      {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->slot) return std::nullopt;
        message.emplace(std::move(*shared_->slot));
        shared_->slot.reset();
      }
      shared_->changed.notify_all();
      return message;
    }

   private:
    friend class OneSlotChannel;
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void close() {
      if (!shared_) return;
      {
        std::lock_guard lock(shared_->mutex);
        shared_->receiver_alive = false;
      }
      shared_->changed.notify_all();
      shared_.reset();
    }
    std::shared_ptr<Shared> shared_;
  };
};

}  // namespace vorla
