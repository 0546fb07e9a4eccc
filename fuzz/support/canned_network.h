#pragma once

// A network manager that answers every request at once, in process, with the answer it was given: the
// service clients then read fuzzed answers through their real transport and JSON step without a socket.
// And a clock whose waits pass at the next turn of the event loop and move it on by at least
// kLeastStep, so a client that polls until a deadline (a connect) gives up after a few rounds instead
// of a hundred: every round reads the same answer.

#include "services/clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QNetworkAccessManager>

namespace tessora::fuzz {

struct CannedAnswer {
  int status = 200;
  QByteArray body;
  int operation = 0;  // which of the reader's operations to call (the target takes it modulo its count)
};

// The first byte of a fuzz input chooses the operation (low four bits) and the status (high four bits:
// 0 to 7 give 200, then 400, 401, 403, 404, 409, 429, 500 and 503); the rest is the body.
CannedAnswer cannedAnswerOf(QByteArrayView input);

class CannedNetwork final : public QNetworkAccessManager {
 public:
  explicit CannedNetwork(QObject* parent = nullptr);

  // What every following request receives.
  void setAnswer(int status, QByteArray body);
  int requests() const { return requests_; }

 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoing) override;

 private:
  int status_ = 200;
  QByteArray body_;
  int requests_ = 0;
};

class InstantClock final : public Clock {
 public:
  static constexpr std::chrono::seconds kLeastStep{30};

  TimePoint now() const override { return now_; }
  void callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override;

 private:
  TimePoint now_{std::chrono::seconds(1'750'000'000)};
};

}  // namespace tessora::fuzz
