#pragma once

// The social side of the sandbox's accounts: profiles (description, birth date, gender, pictures),
// privacy settings, friendships, friend requests, invitation links and presence. The tables are
// made by ensureSchema; seedIfEmpty gives the seeded accounts friends, requests and presence, so a
// newcomer sees a living friends page.

#include "store/account_store.h"
#include "store/database.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessora::sandbox {

struct SocialProfile {
  QString userId;
  QString status;
  int gender = 0;
  int birthDay = 0;
  int birthMonth = 0;
  int birthYear = 0;
  QString avatarFile;  // relative to the media folder; empty: the painted default
  QString headerFile;  // relative to the media folder; empty: none
};

struct PrivacySettings {
  bool privateProfile = false;
  QString messages = QStringLiteral("everyone");
  QString gameInvites = QStringLiteral("everyone");
  QString groupInvites = QStringLiteral("everyone");
  QString friendRequests = QStringLiteral("everyone");
  QString presence = QStringLiteral("everyone");
};

struct FriendRequest {
  qint64 id = 0;
  QString fromId;
  QString toId;
  qint64 createdAt = 0;
};

struct Presence {
  QString state = QStringLiteral("OFFLINE");
  QString gameId;
  QString mapName;
  qint64 joinedAt = 0;
  qint64 lastSeenAt = 0;
};

enum class Relation { none, friends, incoming, outgoing, self };

class SocialStore {
 public:
  explicit SocialStore(Database& db) : db_(db) {}

  void ensureSchema();
  // Seeds friends, requests, presence and a few more players once; returns whether it did.
  bool seedIfEmpty(AccountStore& accounts);

  SocialProfile profile(const QString& userId);
  void saveProfile(const SocialProfile& profile);
  PrivacySettings privacy(const QString& userId);
  void savePrivacy(const QString& userId, const PrivacySettings& settings);

  // Friend ids with the time the friendship began, oldest first.
  QList<std::pair<QString, qint64>> friendsOf(const QString& userId);
  bool areFriends(const QString& a, const QString& b);
  void addFriendship(const QString& a, const QString& b, qint64 at);
  void removeFriendship(const QString& a, const QString& b);
  QList<FriendRequest> requestsTo(const QString& userId);
  QList<FriendRequest> requestsFrom(const QString& userId);
  std::optional<FriendRequest> request(qint64 id);
  std::optional<FriendRequest> requestBetween(const QString& fromId, const QString& toId);
  qint64 addRequest(const QString& fromId, const QString& toId, qint64 at);
  void removeRequest(qint64 id);
  // How `otherId` stands to `userId`, with the pending request when there is one.
  Relation relation(const QString& userId, const QString& otherId, std::optional<FriendRequest>* request = nullptr);

  // A new invitation token of the user (stored only as a digest).
  QString createInvite(const QString& userId, qint64 expiresAt, int maxUses);
  // The inviter of a live token; nullopt for unknown, expired or used-up tokens.
  std::optional<QString> inviteOwner(const QString& token);
  void countInviteUse(const QString& token);

  Presence presence(const QString& userId);
  void setPresence(const QString& userId, const Presence& presence);

  // Accounts whose login or real name contains the text (any case), at most `limit`, by login.
  QList<Account> search(const QString& text, int limit);

 private:
  Database& db_;
};

}  // namespace tessora::sandbox
