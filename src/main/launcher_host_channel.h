#pragma once

// What the host program and the application code share besides the command line: the method channel
// "tessora/launcher" and the source of links opened while the launcher runs. Both live in the host
// program for the life of the process and are handed to the application's entry point.
//
// Header-only so that both sides compile the same definitions without exporting anything.

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <utility>

namespace tessora {

// Calls between the host and the application, by method name with a map of arguments. Calls are not
// answered (every method replies with nothing) and a side without a handler drops what it is sent.
class LauncherHostChannel {
 public:
  static constexpr char kName[] = "tessora/launcher";
  // Application to host: the application is ready for invites.
  static constexpr char kHostReady[] = "hostReady";
  // Host to application: {"inviteId": text}.
  static constexpr char kOpenGameInvite[] = "openGameInvite";
  static constexpr char kInviteIdArgument[] = "inviteId";

  using Handler = std::function<void(const QString& method, const QVariantMap& arguments)>;

  void setHostHandler(Handler handler) { hostHandler_ = std::move(handler); }
  void setApplicationHandler(Handler handler) { applicationHandler_ = std::move(handler); }

  // From the application to the host.
  void invokeOnHost(const QString& method, const QVariantMap& arguments = {}) const {
    if (hostHandler_) hostHandler_(method, arguments);
  }
  // From the host to the application; not awaited.
  void invokeOnApplication(const QString& method, const QVariantMap& arguments = {}) const {
    if (applicationHandler_) applicationHandler_(method, arguments);
  }

 private:
  Handler hostHandler_;
  Handler applicationHandler_;
};

// Links the launcher is asked to open while it runs (on Linux: the links of a second start, handed
// over by the host). One listener; links that arrive without one are dropped.
class IncomingLinkSource {
 public:
  using Listener = std::function<void(const QUrl& link)>;

  void setListener(Listener listener) { listener_ = std::move(listener); }
  void open(const QUrl& link) const {
    if (listener_) listener_(link);
  }

 private:
  Listener listener_;
};

// The host's side of the process, as the application's entry point sees it; either may be absent
// (a process started without a host gets neither).
struct LauncherHost {
  LauncherHostChannel* channel = nullptr;
  IncomingLinkSource* links = nullptr;
};

}  // namespace tessora
