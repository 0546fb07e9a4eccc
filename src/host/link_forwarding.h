#pragma once

// One launcher window per user: a second start of the launcher hands its tessora:// links (or, without
// any, just the request to come to the front) to the launcher already running, over a local socket
// only this user can reach, and exits instead of opening another window. What arrives on the socket is untrusted text; only well-formed tessora://
// links of bounded length get through.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace tessora::host {

inline constexpr int kMaxLinkLength = 2048;
inline constexpr int kMaxLinksPerHandOver = 8;

// A link the launcher accepts from outside: trimmed, at most kMaxLinkLength characters, no control
// characters, a strictly valid URL with the scheme "tessora" (any case) and a host.
std::optional<QUrl> acceptableLink(QStringView text);

// What one sender has written to the socket so far. The sender writes one link per line and ends with an
// empty line (a lone empty line: no links, only "come to the front").
struct HandOverMessage {
  enum class State { incomplete, tooLarge, complete };
  State state = State::incomplete;
  // When complete: the acceptable links among the lines (UTF-8 only), in order, at most kMaxLinksPerHandOver.
  QList<QUrl> links;
};

// Reads everything a sender has written so far. More bytes than the longest message can hold is
// `tooLarge`, whether or not the message has ended.
HandOverMessage readHandOverMessage(QByteArrayView received);

// The links a start with these arguments hands to a running launcher: none for a messenger-window or
// notification process; otherwise the acceptable links among the arguments, in order, at most
// kMaxLinksPerHandOver.
QList<QUrl> linksToHandOver(const QStringList& arguments);

// Where this user's running launcher listens: "tessora-launcher-<uid>.sock" in the user's runtime
// folder (XDG_RUNTIME_DIR when it is a private folder of this user), else in the user's private folder
// in the temporary directory. Empty when there is no private folder to put it in.
QString linkSocketPath();

// Hands the links to the launcher listening at `path` and waits until it confirms them; with no links
// the hand-over only asks that launcher to come to the front. Blocking; every step is bounded by
// `limit`. False when nobody listens there or no confirmation came.
bool handOverLinks(const QString& path, const QList<QUrl>& links,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

// The running launcher's end of the socket.
class LinkReceiver : public QObject {
  Q_OBJECT

 public:
  explicit LinkReceiver(QObject* parent = nullptr);
  ~LinkReceiver() override;

  // Starts listening at `path`, owner-only. A socket file left behind by a launcher that is gone is
  // replaced; a live one is left alone. False when another launcher listens there or the socket cannot
  // be made.
  bool listen(const QString& path);
  QString path() const;

  // How long one sender may take to send its links before it is cut off.
  void setSenderLimit(std::chrono::milliseconds limit) { senderLimit_ = limit; }

 signals:
  // Another start of this user handed over (with or without links): the launcher comes to the front.
  void activationRequested();
  // The acceptable links of one hand-over, in order (never empty).
  void linksReceived(const QList<QUrl>& links);

 private:
  void acceptConnections();
  void readFrom(QLocalSocket* socket);

  QLocalServer* server_;
  std::chrono::milliseconds senderLimit_{5000};
};

}  // namespace tessora::host
