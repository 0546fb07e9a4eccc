#pragma once

// The run in flight of a download manager: every caller that arrives while a run is going shares its
// result, and the run is never started twice. A run whose cancel token was set is not joined: a
// caller arriving after the cancel waits until that run has ended, then gets a fresh run.
//
// The state lives in a shared object; callers hold it through a std::shared_ptr, so a run that
// outlives its manager never touches freed memory.

#include "services/desktop/download_task.h"
#include "utils/detached_task.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tessora {

template <typename T>
class SharedRun {
 public:
  // Starts one run given its own cancel token.
  using Body = std::function<QCoro::Task<T>(std::shared_ptr<const DownloadCancelToken>)>;

  // The result of the run in flight, or of a fresh run of `body` when none is going (or only a
  // cancelled one, which is awaited to its end first). Only the caller that starts a run has its
  // body used.
  static QCoro::Task<T> join(std::shared_ptr<SharedRun> self, Body body, QString what) {
    for (;;) {
      if (!self->run_) break;
      QFuture<T> future = self->run_->future;
      if (!self->run_->token->cancelled()) co_return co_await future;
      try {
        co_await qCoro(future).waitForFinished();
      } catch (...) {
        // The cancelled run's own outcome went to its callers.
      }
    }
    auto token = std::make_shared<DownloadCancelToken>();
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    self->run_ = Run{future, token};
    startDetached(drive(self, std::move(body), token, promise), std::move(what));
    co_return co_await future;
  }

  // Sets the cancel token of the run in flight, if any.
  void cancel() {
    if (run_) run_->token->cancel();
  }

  bool running() const { return run_.has_value(); }

 private:
  struct Run {
    QFuture<T> future;
    std::shared_ptr<DownloadCancelToken> token;
  };

  static QCoro::Task<void> drive(std::shared_ptr<SharedRun> self, Body body,
                                 std::shared_ptr<DownloadCancelToken> token, std::shared_ptr<QPromise<T>> promise) {
    std::exception_ptr failure;
    std::optional<T> result;
    try {
      result.emplace(co_await body(token));
    } catch (...) {
      failure = std::current_exception();
    }
    // The memory of the run is cleared before its callers resume.
    if (self->run_ && self->run_->token == token) self->run_.reset();
    if (failure) {
      promise->setException(failure);
    } else {
      promise->addResult(std::move(*result));
    }
    promise->finish();
  }

  std::optional<Run> run_;
};

}  // namespace tessora
