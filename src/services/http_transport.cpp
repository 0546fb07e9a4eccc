#include "services/http_transport.h"

#include "services/http_connections.h"

#include <QMetaObject>
#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSslError>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <optional>

namespace tessora::http {

namespace {

QString describeLimit(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms >= 1000 && ms % 1000 == 0) return QStringLiteral("%1 s").arg(ms / 1000);
  return QStringLiteral("%1 ms").arg(ms);
}

bool sameName(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Statuses whose answers carry no body whatever their headers say.
bool hasNoBody(const QByteArray& method, int status) {
  return sameName(method, "HEAD") || status == 204 || status == 304 || (status >= 100 && status < 200);
}

// Qt reports many HTTP statuses as errors; with a status line received they are ordinary answers.
bool isStatusError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  return error == QNetworkReply::ProtocolInvalidOperationError  // 400
         || (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError) ||
         (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

// Failure texts are built here from the error kind alone: Qt's own texts contain the address, whose
// query may carry an access token.
TransportError failureFor(QNetworkReply::NetworkError error, const QStringList& tlsProblems) {
  using E = QNetworkReply;
  switch (error) {
    case E::OperationCanceledError:
      return {FailureKind::socket, QStringLiteral("The request was cancelled.")};
    case E::ConnectionRefusedError:
      return {FailureKind::socket, QStringLiteral("The server refused the connection.")};
    case E::RemoteHostClosedError:
      return {FailureKind::socket, QStringLiteral("The server closed the connection before the answer was complete.")};
    case E::HostNotFoundError:
      return {FailureKind::socket, QStringLiteral("The server's host name could not be resolved.")};
    case E::TimeoutError:
      return {FailureKind::timeout, QStringLiteral("The connection to the server timed out.")};
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
      return {FailureKind::socket, QStringLiteral("The network is not available.")};
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
    case E::UnknownProxyError:
      return {FailureKind::socket, QStringLiteral("The proxy server could not be used.")};
    case E::SslHandshakeFailedError:
      return {FailureKind::tls, tlsProblems.isEmpty()
                                    ? QStringLiteral("The secure connection (TLS) could not be established.")
                                    : QStringLiteral("The secure connection (TLS) could not be established: %1")
                                          .arg(tlsProblems.join(QStringLiteral("; ")))};
    case E::ProtocolUnknownError:
      return {FailureKind::protocol, QStringLiteral("The address does not use a supported protocol.")};
    case E::ProtocolFailure:
      return {FailureKind::protocol, QStringLiteral("The server's answer is not valid HTTP.")};
    case E::ProtocolInvalidOperationError:
    case E::UnknownContentError:
      return {FailureKind::protocol, QStringLiteral("The server's answer could not be understood.")};
    case E::UnknownNetworkError:
    default:
      return {FailureKind::socket, QStringLiteral("The connection to the server failed (network error %1).")
                                       .arg(static_cast<int>(error))};
  }
}

// One request on the wire. Follows the reply through its three phases, each under its own deadline,
// forwards streamed chunks, and wakes the awaiting coroutine once everything is decided. It lives on
// the heap and is released with deleteLater by the coroutine, so no signal handler ever runs on a
// destroyed object.
class Exchange : public QObject {
 public:
  Exchange(QNetworkReply* reply, QByteArray method, TimeLimits limits, qint64 maxBodyBytes,
           const StreamHandlers* stream)
      : reply_(reply), method_(std::move(method)), limits_(limits), maxBodyBytes_(maxBodyBytes), stream_(stream) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Exchange::onDeadline);
    connect(reply, &QNetworkReply::requestSent, this, &Exchange::onRequestSent);
    connect(reply, &QNetworkReply::uploadProgress, this, &Exchange::onUploadProgress);
    connect(reply, &QNetworkReply::metaDataChanged, this, &Exchange::onHead);
    connect(reply, &QNetworkReply::readyRead, this, &Exchange::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &Exchange::onFinished);
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
      for (const QSslError& e : errors) tlsProblems_.append(e.errorString());
    });
    connect(reply, &QObject::destroyed, this, [this] {
      if (finished_) return;
      failure_ = TransportError(FailureKind::socket, QStringLiteral("The request was cancelled."));
      complete();
    });
    arm(limits_.open);
    if (reply->isFinished()) {
      QMetaObject::invokeMethod(this, &Exchange::onFinished, Qt::QueuedConnection);
    }
  }

  ~Exchange() override {
    if (reply_) {
      reply_->disconnect(this);
      if (!reply_->isFinished()) reply_->abort();
      reply_->deleteLater();
    }
  }

  // co_await exchange->completion(): resumes the coroutine once the exchange is complete.
  struct Completion {
    Exchange* exchange;
    bool await_ready() const noexcept { return exchange->finished_; }
    void await_suspend(std::coroutine_handle<> waiter) { exchange->waiter_ = waiter; }
    void await_resume() const noexcept {}
  };
  Completion completion() { return Completion{this}; }

  // Valid once complete: throws the handler's exception or the failure, else returns the answer.
  Response result() {
    if (handlerError_) std::rethrow_exception(handlerError_);
    if (failure_) throw *failure_;
    return std::move(response_);
  }

 private:
  enum class Phase { opening, waitingForHead, readingBody, done };

  void arm(std::chrono::milliseconds limit) {
    timer_.start(std::max<std::chrono::milliseconds>(limit, std::chrono::milliseconds(0)));
  }

  void onRequestSent() {
    if (phase_ != Phase::opening && phase_ != Phase::waitingForHead) return;
    phase_ = Phase::waitingForHead;
    arm(limits_.head);
  }

  // A body still going out counts as progress: the wait for the head starts once it is all sent.
  void onUploadProgress(qint64 sent, qint64) {
    if (sent <= 0) return;
    if (phase_ == Phase::opening || phase_ == Phase::waitingForHead) {
      phase_ = Phase::waitingForHead;
      arm(limits_.head);
    }
  }

  void onHead() {
    if (phase_ == Phase::readingBody || phase_ == Phase::done || !reply_) return;
    phase_ = Phase::readingBody;
    response_.status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // A compressed body reaches us decompressed: its declared length says nothing about what we get.
    const QByteArray encoding = reply_->rawHeader("content-encoding").trimmed();
    decoded_ = !encoding.isEmpty() && !sameName(encoding, "identity");
    response_.contentLength = length.isValid() && !decoded_ ? length.toLongLong() : -1;
    streamChunks_ = stream_ && response_.ok();
    if (!streamChunks_ && maxBodyBytes_ >= 0 && response_.contentLength > maxBodyBytes_) {
      refuseOversizedBody();
      return;
    }
    arm(limits_.body);
    if (stream_ && stream_->onHead) {
      call([&] { stream_->onHead(response_.status, response_.contentLength); });
    }
  }

  void onReadyRead() {
    if (phase_ == Phase::done || !reply_) return;
    if (phase_ != Phase::readingBody) onHead();
    if (phase_ == Phase::done) return;
    drain();
  }

  void drain() {
    const QByteArray data = reply_->readAll();
    if (data.isEmpty()) return;
    received_ += data.size();
    if (streamChunks_) {
      arm(limits_.body);  // streamed bodies: the limit is the longest silence
      if (stream_->onChunk) call([&] { stream_->onChunk(data); });
    } else {
      response_.body.append(data);
      if (maxBodyBytes_ >= 0 && response_.body.size() > maxBodyBytes_) refuseOversizedBody();
    }
  }

  void refuseOversizedBody() {
    response_.body.clear();
    failure_ = TransportError(FailureKind::tooLarge,
                              QStringLiteral("The server's answer is larger than %1 bytes.").arg(maxBodyBytes_));
    stop();
  }

  // Runs a caller's handler; what it throws stops the transfer and is rethrown to the caller.
  template <typename F>
  void call(F&& handler) {
    try {
      handler();
    } catch (...) {
      handlerError_ = std::current_exception();
      stop();
    }
  }

  void onDeadline() {
    if (phase_ == Phase::done) return;
    QString text;
    switch (phase_) {
      case Phase::opening:
        text = QStringLiteral("Timed out after %1 connecting to the server.");
        break;
      case Phase::waitingForHead:
        text = QStringLiteral("Timed out after %1 waiting for the server to answer.");
        break;
      default:
        text = streamChunks_ ? QStringLiteral("The transfer stalled: nothing arrived for %1.")
                             : QStringLiteral("Timed out after %1 reading the server's answer.");
        break;
    }
    const auto limit = phase_ == Phase::opening          ? limits_.open
                       : phase_ == Phase::waitingForHead ? limits_.head
                                                         : limits_.body;
    failure_ = TransportError(FailureKind::timeout, text.arg(describeLimit(limit)));
    stop();
  }

  // Ends the transfer early (deadline or handler failure); the outcome is already recorded.
  void stop() {
    phase_ = Phase::done;
    timer_.stop();
    if (reply_ && !reply_->isFinished()) {
      reply_->abort();  // emits finished, which completes the exchange
    }
    complete();
  }

  void onFinished() {
    if (finished_ || !reply_) return;
    timer_.stop();
    if (!failure_ && !handlerError_) {
      const bool headArrived = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
      if (headArrived && phase_ != Phase::readingBody && phase_ != Phase::done) onHead();
      if (!handlerError_ && !failure_) drain();
      if (!handlerError_ && !failure_) classify();
    }
    phase_ = Phase::done;
    complete();
  }

  void classify() {
    const QNetworkReply::NetworkError error = reply_->error();
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error != QNetworkReply::NoError && !(status > 0 && isStatusError(error))) {
      failure_ = failureFor(error, tlsProblems_);
      return;
    }
    if (status < 100 || status > 599) {  // Qt passes any number through
      failure_ = failureFor(QNetworkReply::ProtocolFailure, {});
      return;
    }
    response_.status = status;
    response_.headers = reply_->rawHeaderPairs();
    if (response_.contentLength >= 0 && !hasNoBody(method_, status) &&
        received_ < response_.contentLength) {
      failure_ = TransportError(FailureKind::socket,
                                QStringLiteral("The server closed the connection before the answer was complete."));
    }
  }

  void complete() {
    if (finished_) return;
    finished_ = true;
    phase_ = Phase::done;
    timer_.stop();
    if (reply_) reply_->disconnect(this);
    if (waiter_) {
      // Resume from the event loop, never from inside the reply's own signal.
      QMetaObject::invokeMethod(this, [waiter = waiter_] { waiter.resume(); }, Qt::QueuedConnection);
    }
  }

  QPointer<QNetworkReply> reply_;
  QByteArray method_;
  TimeLimits limits_;
  qint64 maxBodyBytes_;
  const StreamHandlers* stream_;
  QTimer timer_;
  Phase phase_ = Phase::opening;
  bool streamChunks_ = false;
  bool decoded_ = false;
  bool finished_ = false;
  qint64 received_ = 0;
  QStringList tlsProblems_;
  Response response_;
  std::optional<TransportError> failure_;
  std::exception_ptr handlerError_;
  std::coroutine_handle<> waiter_;
};

constexpr qint64 kStreamReadBuffer = 1024 * 1024;

// Qt opens at most six HTTP/1.1 connections per origin and queues further requests silently; time
// spent in that queue would count against the opening limit, so a seventh request behind six long
// downloads would time out without ever having tried to connect. The gate keeps at most six of our
// transfers per origin in flight and starts a request's clock only once it has passed.
class ConnectionGate : public QObject {
 public:
  static constexpr int kPerOrigin = kConnectionsPerOrigin;

  static ConnectionGate* of(QNetworkAccessManager* manager) {
    auto* gate = manager->findChild<ConnectionGate*>(QString(), Qt::FindDirectChildrenOnly);
    return gate ? gate : new ConnectionGate(manager);
  }

  ~ConnectionGate() override {
    for (Origin& origin : origins_) {
      for (std::coroutine_handle<> waiter : origin.waiting) resumeLater(waiter);
    }
  }

  // Held for the transfer's life; gives the place to the next waiting request.
  class Pass {
   public:
    Pass(ConnectionGate* gate, QString origin) : gate_(gate), origin_(std::move(origin)) {}
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    ~Pass() {
      if (gate_) gate_->release(origin_);
    }

   private:
    QPointer<ConnectionGate> gate_;
    QString origin_;
  };

  struct Entry {
    ConnectionGate* gate;
    QString origin;
    bool await_ready() const {
      Origin& o = gate->origins_[origin];
      if (o.active >= kPerOrigin) return false;
      ++o.active;
      return true;
    }
    void await_suspend(std::coroutine_handle<> waiter) const { gate->origins_[origin].waiting.append(waiter); }
    void await_resume() const noexcept {}
  };
  Entry enter(const QString& origin) { return Entry{this, origin}; }

 private:
  struct Origin {
    int active = 0;
    QList<std::coroutine_handle<>> waiting;
  };

  explicit ConnectionGate(QObject* parent) : QObject(parent) {}

  static void resumeLater(std::coroutine_handle<> waiter) {
    QTimer::singleShot(0, [waiter] { waiter.resume(); });
  }

  void release(const QString& key) {
    Origin& o = origins_[key];
    if (o.waiting.isEmpty()) {
      --o.active;
    } else {
      resumeLater(o.waiting.takeFirst());  // the place passes on, the count stays
    }
  }

  QHash<QString, Origin> origins_;
};

QString originOf(const QUrl& url) {
  return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
         QString::number(url.port(-1));
}

QNetworkRequest buildRequest(const Request& request) {
  QNetworkRequest out(request.url);
  out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  out.setTransferTimeout(0);  // our own deadlines apply
  if (request.acceptJson) out.setRawHeader("accept", "application/json");
  out.setRawHeader("user-agent", kUserAgent);
  if (!request.contentType.isEmpty()) out.setRawHeader("content-type", request.contentType);
  if (!request.body.isEmpty() && request.announceLength) {
    out.setRawHeader("content-length", QByteArray::number(request.body.size()));
  }
  for (const auto& [name, value] : request.extraHeaders) out.setRawHeader(name, value);
  return out;
}

// Sends the request and awaits its outcome. Takes everything by value and touches no Transport,
// so it survives whoever started it.
QCoro::Task<Response> exchange(QPointer<QNetworkAccessManager> manager, Request request,
                               std::optional<StreamHandlers> stream) {
  if (!manager) throw TransportError(FailureKind::socket, QStringLiteral("No network access is available."));
  const QString origin = originOf(request.url);
  const QPointer<ConnectionGate> gate = ConnectionGate::of(manager);
  co_await gate->enter(origin);
  // The gate wakes its waiters when it goes away with the manager.
  if (!gate || !manager) throw TransportError(FailureKind::socket, QStringLiteral("The request was cancelled."));
  const ConnectionGate::Pass pass(gate, origin);
  const QNetworkRequest wire = buildRequest(request);
  QNetworkReply* reply = nullptr;
  if (request.method == "GET" && request.body.isEmpty()) {
    reply = manager->get(wire);
  } else if (request.method == "HEAD") {
    reply = manager->head(wire);
  } else {
    reply = manager->sendCustomRequest(wire, request.method, request.body);
  }
  if (stream) reply->setReadBufferSize(kStreamReadBuffer);
  auto* state =
      new Exchange(reply, request.method, request.limits, request.maxBodyBytes, stream ? &*stream : nullptr);
  const auto release = qScopeGuard([state] { state->deleteLater(); });
  co_await state->completion();
  co_return state->result();
}

}  // namespace

TransportError::TransportError(FailureKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind) {}

QByteArray Response::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return {};
}

QString Response::text() const {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString decoded = decoder.decode(body);
  if (decoder.hasError()) {
    throw TransportError(FailureKind::invalidUtf8, QStringLiteral("The server's answer is not valid UTF-8 text."));
  }
  return decoded;
}

QUrl joinPath(const QUrl& base, const QString& operationPath) {
  QString path = base.path(QUrl::FullyEncoded);
  if (path.endsWith(QLatin1Char('/'))) path.chop(1);
  if (!operationPath.startsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  path += operationPath;
  QUrl joined = base;
  joined.setPath(path, QUrl::TolerantMode);
  return joined;
}

QUrl withQuery(QUrl url, const QueryItems& items) {
  if (items.isEmpty()) {
    url.setQuery(QString());
    return url;
  }
  QByteArray query;
  for (const auto& [key, value] : items) {
    if (!query.isEmpty()) query += '&';
    query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  return url;
}

QByteArray jsonBody(const nlohmann::ordered_json& object) {
  const std::string text = object.dump();
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

Transport::Transport(QNetworkAccessManager* manager)
    : manager_(manager ? manager : sharedNetworkAccessManager()) {}

QNetworkAccessManager* Transport::manager() const { return manager_.data(); }

QCoro::Task<Response> Transport::send(Request request) const {
  return exchange(manager_, std::move(request), std::nullopt);
}

QCoro::Task<Response> Transport::sendStreamed(Request request, StreamHandlers handlers) const {
  return exchange(manager_, std::move(request), std::move(handlers));
}

QCoro::Task<Response> Transport::get(QUrl url, TimeLimits limits) const {
  Request request;
  request.url = std::move(url);
  request.limits = limits;
  request.maxBodyBytes = kMaxJsonAnswerBytes;
  return send(std::move(request));
}

QCoro::Task<Response> Transport::postJson(QUrl url, nlohmann::ordered_json body, TimeLimits limits) const {
  Request request;
  request.url = std::move(url);
  request.method = "POST";
  request.body = jsonBody(body);
  request.contentType = "application/json; charset=utf-8";
  request.limits = limits;
  request.maxBodyBytes = kMaxJsonAnswerBytes;
  return send(std::move(request));
}

QNetworkAccessManager* createNetworkAccessManager(QObject* parent) {
  auto* created = new QNetworkAccessManager(parent);
  created->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  created->setAutoDeleteReplies(false);
  return created;
}

namespace {

thread_local QPointer<QNetworkAccessManager> sharedManager;

// Runs first thing in the application object's destructor, on the application's thread. The manager
// ends its HTTP thread when it goes: as one of the application's children, destroyed after the
// application has half gone, that thread could end without running the aborts of transfers still
// open (a request still running, a connection kept alive), leaving its objects behind.
void endApplicationNetworkManager() { delete sharedManager.data(); }

}  // namespace

QNetworkAccessManager* sharedNetworkAccessManager() {
  QPointer<QNetworkAccessManager>& manager = sharedManager;
  if (!manager) {
    auto* created = createNetworkAccessManager();
    QThread* thread = QThread::currentThread();
    if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread()) {
      created->setParent(QCoreApplication::instance());
      qAddPostRoutine(&endApplicationNetworkManager);
    } else {
      QObject::connect(thread, &QThread::finished, created, [created] { delete created; }, Qt::DirectConnection);
    }
    manager = created;
  }
  return manager;
}

}  // namespace tessora::http
