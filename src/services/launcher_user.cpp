/*
 * Holds the signed-in user's record as one Fields value behind read-only accessors. It decides
 * whether that record carries any moderation claim, and converts the auth service's permissions
 * and rights JSON into the normalized forms stored in Fields. Changes go through copyWith, which
 * returns a new LauncherUser rather than altering this one.
 */
#include "services/launcher_user.h"

#include "utils/json_values.h"

#include <utility>

namespace tessora {

namespace {

bool isModerationName(const QString& name) {
  // Names match only after trimming and lower-casing, so " Admin.Games " counts as admin.games.
  const QString normalized = name.trimmed().toLower();
  return normalized == u"admin" || normalized == u"admin.games" || normalized == u"moderator" ||
         normalized == u"moderation" || normalized == u"games.moderate";
}

}  // namespace

LauncherUser::LauncherUser(Fields fields) : fields_(std::move(fields)) {}

bool LauncherUser::hasModerationClaim() const {
  if (fields_.isAdmin) return true;
  const QString role = fields_.role.trimmed().toLower();
  if (role == u"admin" || role == u"moderator" || role == u"moder") return true;
  for (const QString& permission : fields_.permissions) {
    if (isModerationName(permission)) return true;
  }
  for (auto it = fields_.rights.cbegin(); it != fields_.rights.cend(); ++it) {
    // A right counts only when it is granted: {"moderation": false} gives no claim.
    if (it.value() && isModerationName(it.key())) return true;
  }
  return false;
}

LauncherUser LauncherUser::copyWith(std::optional<QString> login, std::optional<QString> email,
                                    std::optional<QString> displayName) const {
  Fields copy = fields_;
  if (login) copy.login = std::move(*login);
  // An absent optional means "keep", so copyWith cannot clear an existing email. It can only
  // replace it with a value.
  if (email) copy.email = std::move(*email);
  if (displayName) copy.displayName = std::move(*displayName);
  return LauncherUser(std::move(copy));
}

QStringList LauncherUser::permissionsFromJson(const nlohmann::ordered_json& value) {
  QStringList permissions;
  for (const auto& item : tolerant::collectionOf(value)) {
    if (auto text = tolerant::textOf(item.get())) permissions.append(text->toLower());
  }
  return permissions;
}

QMap<QString, bool> LauncherUser::rightsFromJson(const nlohmann::ordered_json& value) {
  QMap<QString, bool> rights;
  if (!value.is_object()) return rights;
  for (const auto& [key, granted] : value.items()) {
    // Keys that collide after trimming and lower-casing keep the value of the later key in the
    // object, because QMap::insert replaces. For example, {"Admin": true, " admin": false} gives
    // admin=false.
    rights.insert(QString::fromStdString(key).trimmed().toLower(), tolerant::boolOr(granted, false));
  }
  return rights;
}

}  // namespace tessora
