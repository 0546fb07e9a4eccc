#pragma once

// Every base address the launcher talks to, in one place. The defaults and the optional overrides
// are settings of the build (tessora/build_config.h, cmake/service_addresses.cmake); each address is
// worked out once, on first use, and stays the same while the process runs.

#include <QString>
#include <QUrl>

#include <optional>

namespace tessora {

// The address an override text stands for: trimmed; "https://" put in front when it has no "://"
// (the access token travels to these services, so an address without a scheme never means plain
// http); it counts only when it parses to an address with a scheme and a non-empty host. None for an
// empty text or one that does not count.
std::optional<QUrl> addressOverride(const QString& text);

// The build's address texts, as configured.
struct ServiceAddressSettings {
  QString auth;
  QString games;
  QString website;
  QString categoryAssets;
  QString launcher;
  QString payments;
  QString users;
  QString usersCdn;
  QString messenger;
  QString messengerWebSocket;
  // Empty by default: the addresses above are used.
  QString gamesOverride;
  QString websiteOverride;
  QString launcherOverride;  // also replaces the payments address

  static ServiceAddressSettings fromBuild();
};

struct ServiceEndpoints {
  QUrl authBaseUri;             // AuthApi
  QUrl gamesBaseUri;            // LauncherApi and ModerationApi
  QUrl categoryAssetsBaseUri;   // LauncherApi: website root for category images
  QUrl websiteBaseUri;          // TessoraWebConfig
  QUrl launcherBackendUri;      // RegistrationEmailApi, RuntimeManifestApi, launcher updates
  QUrl paymentsBackendUri;      // PaymentsApi
  QUrl usersBaseUri;            // UsersApi
  QUrl usersCdnBaseUri;         // UsersApi: user-content CDN
  QUrl messengerBaseUri;        // MessengerApi
  QUrl messengerWebSocketUri;   // messenger real-time socket

  // Applies the overrides to the defaults.
  static ServiceEndpoints resolve(const ServiceAddressSettings& settings);

  // The build's endpoints, computed on first use.
  static const ServiceEndpoints& current();
};

// The launcher service and the payments service.
struct LauncherBackendConfig {
  static QUrl launcherBackendUri() { return ServiceEndpoints::current().launcherBackendUri; }
  static QUrl paymentsBackendUri() { return ServiceEndpoints::current().paymentsBackendUri; }
};

}  // namespace tessora
