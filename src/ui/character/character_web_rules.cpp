/*
 * Holds the embedded editor's navigation, message and size rules as plain functions over Qt value
 * types. CharacterSite reduces its base address once to a lowercase scheme and host, an effective
 * port and normalized encoded path segments. contains compares other addresses against these, and
 * decideCharacterNavigation builds on contains. characterFlowAction turns a page message into done
 * or skip. CharacterSizeRelay keeps the last size sent and any size offered before the view
 * exists; viewCreated must be called to release that size, and characterSizeScript renders the
 * resulting QSize as a script.
 */
#include "ui/character/character_web_rules.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <utility>

namespace tessora::ui {

namespace {

bool isWebScheme(const QString& scheme) {
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int portOf(const QUrl& address) {
  return address.port(address.scheme() == QLatin1String("https") ? 443 : 80);
}

// Path segments as they travel (percent-encoded), after "." and ".." are resolved.
QStringList encodedSegments(const QUrl& address) {
  const QString path = address.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
  // SkipEmptyParts makes "/base", "/base/" and "//base" equal; an empty website path yields no
  // segments, so any path on the origin matches. An encoded "%2F" stays inside one segment.
  return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

CharacterSite::CharacterSite(const QUrl& website)
    : scheme_(website.scheme().toLower()),
      host_(website.host().toLower()),
      port_(portOf(website)),
      pathSegments_(encodedSegments(website)) {}

bool CharacterSite::contains(const QUrl& address) const {
  // A site that is not http or https, or has no host, contains nothing.
  if (!address.isValid() || !isWebScheme(scheme_) || host_.isEmpty()) return false;
  if (address.scheme().toLower() != scheme_ || address.host().toLower() != host_ || portOf(address) != port_) return false;
  // user:password@ in front of the host is never the website's own form.
  if (!address.userInfo().isEmpty()) return false;
  const QStringList segments = encodedSegments(address);
  // The prefix is matched by whole segments: a site at "/editor" contains "/editor/en/page" but
  // not "/editorial".
  if (segments.size() < pathSegments_.size()) return false;
  for (qsizetype i = 0; i < pathSegments_.size(); ++i) {
    if (segments.at(i) != pathSegments_.at(i)) return false;
  }
  return true;
}

CharacterNavigationDecision decideCharacterNavigation(const CharacterSite& site, const QUrl& target,
                                                      CharacterNavigationKind kind, bool mainFrame) {
  using Kind = CharacterNavigationKind;
  using Decision = CharacterNavigationDecision;
  const bool newWindow = kind == Kind::newWindowByUser || kind == Kind::newWindowByScript;
  // Subframe loads that open no window are left to the engine.
  if (!mainFrame && !newWindow) return Decision::stay;
  // New windows never stay, even on the site; they fall through to the outside check.
  if (!newWindow && site.contains(target)) return Decision::stay;
  // Leaving the editor happens only at the user's hand, and only to the browser or the mail program.
  if (kind != Kind::linkClicked && kind != Kind::newWindowByUser) return Decision::refuse;
  const QString scheme = target.scheme().toLower();
  if (isWebScheme(scheme) && !target.host().isEmpty() && target.userInfo().isEmpty()) return Decision::openOutside;
  // A mailto needs a non-empty path, the address part.
  if (scheme == QLatin1String("mailto") && !target.path().isEmpty()) return Decision::openOutside;
  return Decision::refuse;
}

std::optional<CharacterFlowAction> characterFlowAction(const QJsonValue& message) {
  QJsonObject object;
  if (message.isObject()) {
    object = message.toObject();
  } else if (message.isString()) {
    // Text that is not valid JSON, or is JSON but not an object, yields nullopt.
    const QJsonDocument document = QJsonDocument::fromJson(message.toString().toUtf8());
    if (!document.isObject()) return std::nullopt;
    object = document.object();
  } else {
    return std::nullopt;
  }
  const QJsonValue action = object.value(QStringLiteral("action"));
  // An "action" that is missing or not a string equals neither literal.
  if (action == QLatin1String("done")) return CharacterFlowAction::done;
  if (action == QLatin1String("skip")) return CharacterFlowAction::skip;
  return std::nullopt;
}

std::optional<QSize> CharacterSizeRelay::offer(const QSizeF& size, bool forced) {
  // Invalid sizes are dropped before anything else, so they are neither held nor recorded as last
  // sent.
  if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0) {
    return std::nullopt;
  }
  if (!hasView_) {
    // Only the newest early size is kept.
    held_ = size;
    return std::nullopt;
  }
  return send(size, forced);
}

std::optional<QSize> CharacterSizeRelay::viewCreated() {
  hasView_ = true;
  if (!held_) return std::nullopt;
  // exchange clears the held size, so a second viewCreated returns nothing.
  const QSizeF held = *std::exchange(held_, std::nullopt);
  return send(held, true);
}

std::optional<QSize> CharacterSizeRelay::send(const QSizeF& size, bool forced) {
  // lastSent_ keeps the unrounded value of the last send, so drift accumulates. With 800.0 sent,
  // an offer of 800.5 is skipped, and a later 801.0 is sent.
  if (!forced && lastSent_ && std::abs(lastSent_->width() - size.width()) < 1.0 &&
      std::abs(lastSent_->height() - size.height()) < 1.0) {
    return std::nullopt;
  }
  lastSent_ = size;
  // lround rounds halves away from zero: 800.5 becomes 801.
  return QSize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
}

QString characterSizeScript(const QSize& size) {
  return QStringLiteral(
             "(function(){var root=document.documentElement;if(!root)return;"
             "root.style.setProperty('--tessora-launcher-width','%1px');"
             "root.style.setProperty('--tessora-launcher-height','%2px');"
             "window.dispatchEvent(new Event('resize'));})();")
      .arg(size.width())
      .arg(size.height());
}

}  // namespace tessora::ui
