/*
 * CannedNetwork hands each request a CannedReply that carries the status and body last given to
 * setAnswer, and counts requests. The reply holds the whole body from the start and announces
 * metadata, data, any error and the end in one queued call. cannedAnswerOf splits a fuzz input's
 * first byte into an operation and a status, and the rest is the body. InstantClock never waits:
 * it moves its time on and queues the action for the next turn of the loop.
 */
#include "support/canned_network.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstring>

namespace tessora::fuzz {

namespace {

// Any status below 400 gives NoError, for example 200. 429 and other unlisted error statuses give
// UnknownContentError.
QNetworkReply::NetworkError errorOfStatus(int status) {
  switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 409: return QNetworkReply::ContentConflictError;
    case 500: return QNetworkReply::InternalServerError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: return status >= 400 ? QNetworkReply::UnknownContentError : QNetworkReply::NoError;
  }
}

// The whole answer is there from the start; head, body and end are announced on the next turn of the
// event loop, as a fast server's answer would be.
class CannedReply final : public QNetworkReply {
 public:
  CannedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, int status,
              QByteArray body, QObject* parent)
      : QNetworkReply(parent), body_(std::move(body)) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    setHeader(QNetworkRequest::ContentLengthHeader, body_.size());
    // Unbuffered, so each read goes straight to readData below.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const QNetworkReply::NetworkError error = errorOfStatus(status);
    // This is queued so that a client can connect to the reply's signals after createRequest
    // returns; signals sent here would reach no one.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
          // An abort before this turn has already sent finished, so nothing is sent twice.
          if (aborted_) return;
          emit metaDataChanged();
          if (!body_.isEmpty()) emit readyRead();
          if (error != NoError) {
            setError(error, QStringLiteral("HTTP error"));
            emit errorOccurred(error);
          }
          // Marked finished before finished is sent, so a read at the end then gets -1.
          setFinished(true);
          emit finished();
        },
        Qt::QueuedConnection);
  }

  void abort() override {
    // An abort after the end changes nothing.
    if (isFinished()) return;
    aborted_ = true;
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
  }

  bool isSequential() const override { return true; }
  // This is the unread part of the body plus whatever the QIODevice base still holds.
  qint64 bytesAvailable() const override { return (body_.size() - offset_) + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 count = std::min<qint64>(maxSize, body_.size() - offset_);
    // With nothing left, the reply gives 0 while still running and -1 once finished, which marks
    // the end of the data.
    if (count <= 0) return isFinished() ? -1 : 0;
    std::memcpy(data, body_.constData() + offset_, static_cast<size_t>(count));
    offset_ += count;
    return count;
  }

 private:
  QByteArray body_;
  qint64 offset_ = 0;
  bool aborted_ = false;
};

// These are indexed by the high nibble minus 8, so nibbles 8 to 15 cover all eight entries.
constexpr std::array<int, 8> kErrorStatuses{400, 401, 403, 404, 409, 429, 500, 503};

}  // namespace

CannedAnswer cannedAnswerOf(QByteArrayView input) {
  CannedAnswer answer;
  // An empty input keeps the defaults: status 200, an empty body and operation 0.
  if (input.isEmpty()) return answer;
  const auto first = static_cast<unsigned char>(input.front());
  answer.operation = first & 0x0f;
  const int statusChoice = first >> 4;
  // For example, first byte 0xA3 gives operation 3 and nibble 10, which is kErrorStatuses[2] =
  // 403; first byte 0x5F gives operation 15 and status 200.
  answer.status = statusChoice < 8 ? 200 : kErrorStatuses[static_cast<size_t>(statusChoice - 8)];
  answer.body = input.sliced(1).toByteArray();
  return answer;
}

CannedNetwork::CannedNetwork(QObject* parent) : QNetworkAccessManager(parent) {
  setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // Replies are not deleted when they finish; each is parented to this manager.
  setAutoDeleteReplies(false);
}

void CannedNetwork::setAnswer(int status, QByteArray body) {
  status_ = status;
  body_ = std::move(body);
}

QNetworkReply* CannedNetwork::createRequest(Operation operation, const QNetworkRequest& request, QIODevice*) {
  ++requests_;
  return new CannedReply(operation, request, status_, body_, this);
}

void InstantClock::callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
  // A wait of 100 ms moves the time on by 30 s and a wait of 60 s by 60 s. The action runs at the
  // next turn of the loop, on the context or else on the application.
  now_ += std::max<std::chrono::milliseconds>(delay, kLeastStep);
  QObject* receiver = context ? context : QCoreApplication::instance();
  QTimer::singleShot(0, receiver, std::move(action));
}

}  // namespace tessora::fuzz
