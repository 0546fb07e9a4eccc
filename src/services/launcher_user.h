#pragma once

// The signed-in user. Made by the auth client at sign-in and by the saved-session check; its
// userId and accessToken accompany every request to the platform's services.

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace tessora {

class LauncherUser {
 public:
  struct Fields {
    QString userId;
    QString login;
    std::optional<QString> email;
    QString displayName;
    QString role;  // "Admin", "Moderator", "Player", or what the auth service named
    QString accessToken;
    QDateTime signedInAt;  // UTC
    bool isAdmin = false;
    QStringList permissions;     // trimmed and lower-cased
    QMap<QString, bool> rights;  // names trimmed and lower-cased

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherUser(Fields fields);

  const QString& userId() const { return fields_.userId; }
  const QString& login() const { return fields_.login; }
  const std::optional<QString>& email() const { return fields_.email; }
  const QString& displayName() const { return fields_.displayName; }
  const QString& role() const { return fields_.role; }
  const QString& accessToken() const { return fields_.accessToken; }
  const QDateTime& signedInAt() const { return fields_.signedInAt; }
  bool isAdmin() const { return fields_.isAdmin; }
  const QStringList& permissions() const { return fields_.permissions; }
  const QMap<QString, bool>& rights() const { return fields_.rights; }
  const Fields& fields() const { return fields_; }

  // True for an administrator; for the roles admin, moderator and moder; and for a permission, or
  // a right granted as true, named admin, admin.games, moderator, moderation or games.moderate.
  // Roles, permissions and right names are compared trimmed and without regard to case.
  bool hasModerationClaim() const;

  // A copy with the given values replaced; an absent argument keeps the current value.
  LauncherUser copyWith(std::optional<QString> login = std::nullopt, std::optional<QString> email = std::nullopt,
                        std::optional<QString> displayName = std::nullopt) const;

  // The auth service's "permissions": the values of an object or the items of a list; each
  // non-null item as its text form, trimmed and lower-cased; blank ones dropped; order kept.
  static QStringList permissionsFromJson(const nlohmann::ordered_json& value);

  // The auth service's "rights": of an object, each key trimmed and lower-cased, mapped to its
  // value by the truth rule (true, or "true"/"1"/"yes" trimmed in any case; anything else false).
  // Anything else gives no rights.
  static QMap<QString, bool> rightsFromJson(const nlohmann::ordered_json& value);

  bool operator==(const LauncherUser&) const = default;

 private:
  Fields fields_;
};

}  // namespace tessora
