#include "host/link_forwarding.h"

#include "services/launch_arguments.h"
#include "utils/safe_directory.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace tessora::host {

namespace {

// The sender writes one link per line and ends with an empty line (a lone empty line: no links, only
// "come to the front"); the receiver answers "ok".
constexpr char kConfirmation[] = "ok\n";
// Links are ASCII once encoded; a few bytes of slack for line ends.
constexpr qint64 kMaxMessageBytes = qint64(kMaxLinksPerHandOver) * (kMaxLinkLength + 2) + 2;
// Used both as the server's pending-connection queue size and as the cap on sockets open at once.
constexpr int kMaxOpenConnections = 4;
constexpr char kBufferProperty[] = "tessoraLinkBuffer";

// Other_Format also catches invisible characters such as zero-width and direction marks, which a
// control-only test would pass.
bool hasControlCharacters(QStringView text) {
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return true;
  }
  return false;
}

// Only a peer running as this very user may hand links over. Where the system cannot tell, the
// owner-only socket in a private folder is the guard.
bool peerIsThisUser(const QLocalSocket& socket) {
#if defined(Q_OS_LINUX)
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  const auto descriptor = static_cast<int>(socket.socketDescriptor());
  // The kernel reports the connecting process's credentials; failing to read them refuses the
  // peer.
  if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
  uid_t uid = 0;
  gid_t gid = 0;
  const auto descriptor = static_cast<int>(socket.socketDescriptor());
  if (descriptor < 0 || ::getpeereid(descriptor, &uid, &gid) != 0) return false;
  return uid == ::geteuid();
#else
  Q_UNUSED(socket);
  return true;
#endif
}

QString socketFileName() {
#ifdef Q_OS_UNIX
  return QStringLiteral("tessora-launcher-%1.sock").arg(::geteuid());
#else
  return QStringLiteral("tessora-launcher.sock");
#endif
}

}  // namespace

std::optional<QUrl> acceptableLink(QStringView text) {
  const QStringView trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > kMaxLinkLength || hasControlCharacters(trimmed)) return std::nullopt;
  // StrictMode makes text that tolerant parsing would repair, such as unescaped spaces, invalid,
  // so such a link is refused instead of altered.
  QUrl link(trimmed.toString(), QUrl::StrictMode);
  if (!link.isValid() || link.scheme().compare(QLatin1String("tessora"), Qt::CaseInsensitive) != 0 ||
      link.host().isEmpty()) {
    return std::nullopt;
  }
  return link;
}

HandOverMessage readHandOverMessage(QByteArrayView received) {
  HandOverMessage message;
  if (received.size() > kMaxMessageBytes) {
    message.state = HandOverMessage::State::tooLarge;
    return message;
  }
  // A buffer that starts with a newline is the empty message. Otherwise the end is the first blank
  // line: "a\nb\n\n" gives end 3 and body "a\nb".
  const qsizetype end = received.startsWith('\n') ? 0 : received.indexOf(QByteArrayView("\n\n"));
  // With no blank line yet the state stays incomplete, and the caller keeps the bytes for the next
  // read.
  if (end < 0) return message;
  message.state = HandOverMessage::State::complete;
  const QByteArray body = received.first(end).toByteArray();
  for (const QByteArray& line : body.split('\n')) {
    if (message.links.size() == kMaxLinksPerHandOver) break;
    const QString text = QString::fromUtf8(line);
    // Decoding and then re-encoding must give back the same bytes; invalid UTF-8 turns into
    // replacement characters and so differs.
    if (text.toUtf8() != line) continue;  // not UTF-8
    if (auto link = acceptableLink(text)) message.links << *link;
  }
  return message;
}

QList<QUrl> linksToHandOver(const QStringList& arguments) {
  if (hasSwitch(arguments, QLatin1String(launch_switch::kMessengerWindow)) ||
      hasSwitch(arguments, QLatin1String(launch_switch::kNotificationWindow))) {
    return {};
  }
  QList<QUrl> links;
  for (const QString& argument : arguments) {
    if (links.size() == kMaxLinksPerHandOver) break;
    if (auto link = acceptableLink(argument)) links << *link;
  }
  return links;
}

QString linkSocketPath() {
  QString folder;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() &&
      ensurePrivateDirectory(runtime)) {
    folder = runtime;
  } else if (auto temp = privateTempDirectory()) {
    folder = *temp;
  } else {
    return {};
  }
  return QDir(folder).filePath(socketFileName());
}

bool handOverLinks(const QString& path, const QList<QUrl>& links, std::chrono::milliseconds limit) {
  if (path.isEmpty()) return false;
  QByteArray message;
  // At most kMaxLinksPerHandOver links are sent, as many as the receiver keeps; the '\n' added
  // after the loop makes the closing empty line.
  for (const QUrl& link : links.mid(0, kMaxLinksPerHandOver)) message += link.toEncoded() + '\n';
  message += '\n';

  QLocalSocket socket;
  // The same limit bounds each wait separately, so a whole hand-over can take several times
  // `limit`.
  const int ms = static_cast<int>(limit.count());
  socket.connectToServer(path);
  if (!socket.waitForConnected(ms)) return false;
  socket.write(message);
  if (!socket.waitForBytesWritten(ms)) return false;
  QByteArray answer;
  // Reads exactly the three bytes of "ok\n", in as many chunks as they come; a timeout ends the
  // loop, and a short or different answer returns false.
  while (answer.size() < qsizetype(sizeof kConfirmation - 1)) {
    if (!socket.bytesAvailable() && !socket.waitForReadyRead(ms)) break;
    answer += socket.read(qint64(sizeof kConfirmation - 1) - answer.size());
  }
  socket.disconnectFromServer();
  return answer == kConfirmation;
}

LinkReceiver::LinkReceiver(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(kMaxOpenConnections);
  connect(server_, &QLocalServer::newConnection, this, &LinkReceiver::acceptConnections);
}

LinkReceiver::~LinkReceiver() = default;

QString LinkReceiver::path() const { return server_->fullServerName(); }

bool LinkReceiver::listen(const QString& path) {
  if (path.isEmpty()) return false;
  // Qt puts an owner-only socket in place by renaming it over whatever has that name, so a launcher
  // that still answers there is asked first; a file left by one that is gone is removed.
  const QFileInfo existing(path);
  if (existing.exists() || existing.isSymLink()) {
    QLocalSocket probe;
    probe.connectToServer(path);
    // A server that accepts within half a second means a live launcher holds the path, so this one
    // does not listen there.
    if (probe.waitForConnected(500)) {
      probe.abort();
      return false;
    }
    QLocalServer::removeServer(path);
  }
  return server_->listen(path);
}

void LinkReceiver::acceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A new socket is already a child of the server, so more than kMaxOpenConnections children
    // means this one is over the cap.
    if (!peerIsThisUser(*socket) || server_->findChildren<QLocalSocket*>().size() > kMaxOpenConnections) {
      socket->abort();
      continue;
    }
    // A sender that does not finish in time is cut off, so a stuck one never holds a slot.
    QTimer::singleShot(senderLimit_, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // Bytes may have arrived before readyRead was connected, so the socket is read once straight
    // away.
    readFrom(socket);
  }
}

void LinkReceiver::readFrom(QLocalSocket* socket) {
  // Bytes kept from earlier reads come first, and the whole buffer is parsed again on each read.
  const QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
  const HandOverMessage message = readHandOverMessage(buffer);
  switch (message.state) {
    case HandOverMessage::State::tooLarge:
      socket->abort();
      return;
    case HandOverMessage::State::incomplete:
      socket->setProperty(kBufferProperty, buffer);
      return;
    case HandOverMessage::State::complete:
      break;
  }
  socket->setProperty(kBufferProperty, QByteArray());
  disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
  socket->write(kConfirmation);
  socket->flush();
  // disconnectFromServer writes out the pending "ok" before it closes the connection.
  socket->disconnectFromServer();
  // Every complete hand-over raises the window; the links signal follows only when at least one
  // link passed the filter.
  emit activationRequested();
  if (!message.links.isEmpty()) emit linksReceived(message.links);
}

}  // namespace tessora::host
