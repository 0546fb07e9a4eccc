/*
 * Turns the build's address texts into the base addresses each client uses. `resolve` parses every
 * default strictly, then lets each override that counts replace the games address, the website
 * address, or both the launcher and payments addresses. `current` resolves `fromBuild` once into a
 * function-local static, so its first call fixes the addresses for the rest of the process.
 */
#include "services/service_endpoints.h"

#include "tessora/build_config.h"

namespace tessora {

std::optional<QUrl> addressOverride(const QString& text) {
  QString value = text.trimmed();
  if (value.isEmpty()) return std::nullopt;
  if (!value.contains(QLatin1String("://"))) value.prepend(QLatin1String("https://"));
  const QUrl uri(value, QUrl::StrictMode);
  if (!uri.isValid() || uri.scheme().isEmpty() || uri.host().isEmpty()) return std::nullopt;
  return uri;
}

ServiceAddressSettings ServiceAddressSettings::fromBuild() {
  const auto text = [](const char* value) { return QString::fromUtf8(value); };
  return {
      .auth = text(build::kAuthBaseUrl),
      .games = text(build::kGamesBaseUrl),
      .website = text(build::kWebsiteBaseUrl),
      .categoryAssets = text(build::kCategoryAssetsBaseUrl),
      .launcher = text(build::kLauncherBaseUrl),
      .payments = text(build::kPaymentsBaseUrl),
      .users = text(build::kUsersBaseUrl),
      .usersCdn = text(build::kUsersCdnBaseUrl),
      .messenger = text(build::kMessengerBaseUrl),
      .messengerWebSocket = text(build::kMessengerWebSocketUrl),
      .gamesOverride = text(build::kGamesOverride),
      .websiteOverride = text(build::kWebsiteOverride),
      .launcherOverride = text(build::kLauncherOverride),
  };
}

ServiceEndpoints ServiceEndpoints::resolve(const ServiceAddressSettings& settings) {
  // The defaults are not checked. A text that does not parse leaves an invalid QUrl in its slot.
  const auto address = [](const QString& text) { return QUrl(text.trimmed(), QUrl::StrictMode); };
  ServiceEndpoints endpoints{
      .authBaseUri = address(settings.auth),
      .gamesBaseUri = address(settings.games),
      .categoryAssetsBaseUri = address(settings.categoryAssets),
      .websiteBaseUri = address(settings.website),
      .launcherBackendUri = address(settings.launcher),
      .paymentsBackendUri = address(settings.payments),
      .usersBaseUri = address(settings.users),
      .usersCdnBaseUri = address(settings.usersCdn),
      .messengerBaseUri = address(settings.messenger),
      .messengerWebSocketUri = address(settings.messengerWebSocket),
  };
  if (auto games = addressOverride(settings.gamesOverride)) endpoints.gamesBaseUri = *games;
  if (auto website = addressOverride(settings.websiteOverride)) {
    endpoints.websiteBaseUri = *website;
  }
  if (auto launcher = addressOverride(settings.launcherOverride)) {
    endpoints.launcherBackendUri = *launcher;
    // The launcher override moves the payments address along with it.
    endpoints.paymentsBackendUri = *launcher;
  }
  return endpoints;
}

const ServiceEndpoints& ServiceEndpoints::current() {
  // C++ runs this initialisation once, even when several threads call `current` at the same time.
  static const ServiceEndpoints endpoints = resolve(ServiceAddressSettings::fromBuild());
  return endpoints;
}

}  // namespace tessora
