// Who may open the moderation desk is decided by hasModerationClaim from four sources; the auth
// service spells roles, permissions and rights loosely, so the claim must survive spacing and case
// and must not be granted by a right that is present but false.
#include "services/launcher_user.h"

#include <QtTest/QtTest>

using tessora::LauncherUser;
using Json = nlohmann::ordered_json;

namespace {
// Identity fields are fixed, so rows differ only in role, the admin flag, permissions and rights.
LauncherUser userWith(QString role, bool isAdmin, QStringList permissions, QMap<QString, bool> rights) {
  return LauncherUser({.userId = QStringLiteral("42"),
                       .login = QStringLiteral("ann"),
                       .email = QStringLiteral("ann@example.org"),
                       .displayName = QStringLiteral("Ann"),
                       .role = std::move(role),
                       .accessToken = QStringLiteral("token"),
                       .signedInAt = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC),
                       .isAdmin = isAdmin,
                       .permissions = std::move(permissions),
                       .rights = std::move(rights)});
}
}  // namespace

class LauncherUserTest : public QObject {
  Q_OBJECT

 private slots:
  // A claim comes from the admin flag, a role that is exactly moderator, moder or admin once
  // trimmed and lower-cased, the permissions games.moderate or admin.games, or a moderation right
  // that is true.
  void moderationClaim_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("isAdmin");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<QVariantMap>("rights");
    QTest::addColumn<bool>("claim");

    QTest::newRow("player") << "Player" << false << QStringList{"games.play"} << QVariantMap{{"chat", true}} << false;
    QTest::newRow("admin flag") << "Player" << true << QStringList{} << QVariantMap{} << true;
    QTest::newRow("role spaced and capitalised") << "  Moderator " << false << QStringList{} << QVariantMap{} << true;
    QTest::newRow("short role") << "MODER" << false << QStringList{} << QVariantMap{} << true;
    QTest::newRow("role admin") << "admin" << false << QStringList{} << QVariantMap{} << true;
    // Roles must match whole; containing the word is not enough.
    QTest::newRow("role that only contains the word") << "moderator-trainee" << false << QStringList{}
                                                       << QVariantMap{} << false;
    QTest::newRow("permission") << "Player" << false << QStringList{"read", " Games.Moderate "} << QVariantMap{}
                                << true;
    QTest::newRow("permission admin.games") << "Player" << false << QStringList{"admin.games"} << QVariantMap{}
                                            << true;
    QTest::newRow("right granted") << "Player" << false << QStringList{} << QVariantMap{{" Moderation", true}}
                                   << true;
    QTest::newRow("right present but false") << "Player" << false << QStringList{}
                                             << QVariantMap{{"moderation", false}} << false;
    // moder grants the claim only as a role, never as a permission or a right.
    QTest::newRow("moder is a role only") << "Player" << false << QStringList{"moder"}
                                          << QVariantMap{{"moder", true}} << false;
  }

  void moderationClaim() {
    QFETCH(QString, role);
    QFETCH(bool, isAdmin);
    QFETCH(QStringList, permissions);
    QFETCH(QVariantMap, rights);
    QFETCH(bool, claim);
    // Rows carry rights as a QVariantMap, turned into the QMap<QString, bool> the constructor
    // takes through toBool.
    QMap<QString, bool> rightMap;
    for (auto it = rights.cbegin(); it != rights.cend(); ++it) rightMap.insert(it.key(), it.value().toBool());
    QCOMPARE(userWith(role, isAdmin, permissions, rightMap).hasModerationClaim(), claim);
  }

  void permissionsFromJson_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("expected");
    // Entries are trimmed and lower-cased. Nulls and empty strings are dropped, and the number 7
    // becomes the text "7".
    QTest::newRow("list") << R"([" Games.Moderate ", null, "", "READ", 7])"
                          << QStringList{"games.moderate", "read", "7"};
    // With ordered_json, object values come out in document order (b, a), keys are ignored, and
    // the null is dropped.
    QTest::newRow("object values in order") << R"({"b": "Moderation", "a": "chat", "c": null})"
                                            << QStringList{"moderation", "chat"};
    // Text and null give no permissions at all.
    QTest::newRow("text is not a list") << R"("moderation")" << QStringList{};
    QTest::newRow("absent") << "null" << QStringList{};
  }

  void permissionsFromJson() {
    QFETCH(QString, json);
    QFETCH(QStringList, expected);
    QCOMPARE(LauncherUser::permissionsFromJson(Json::parse(json.toStdString())), expected);
  }

  void rightsFromJsonUsesTheTruthRule() {
    const auto rights = LauncherUser::rightsFromJson(Json::parse(
        R"({" Games.Moderate ": " YES ", "moderation": "1", "chat": "maybe", "ban": false, "mute": null, "kick": 1})"));
    const QMap<QString, bool> expected{{"games.moderate", true}, {"moderation", true}, {"chat", false},
                                       {"ban", false},           {"mute", false},      {"kick", true}};
    QCOMPARE(rights, expected);
    // An array gives no rights at all.
    QVERIFY(LauncherUser::rightsFromJson(Json::parse(R"(["moderation"])")).isEmpty());
  }

  void copyWithReplacesOnlyWhatIsGiven() {
    const LauncherUser user = userWith(QStringLiteral("Player"), false, {QStringLiteral("read")}, {{"chat", true}});
    // std::nullopt keeps a field, and the third argument replaces displayName. The comparison of
    // fields checks that nothing else changed.
    const LauncherUser renamed = user.copyWith(std::nullopt, std::nullopt, QStringLiteral("Ann B."));
    auto expected = user.fields();
    expected.displayName = QStringLiteral("Ann B.");
    QCOMPARE(renamed.fields(), expected);
    QCOMPARE(user.copyWith(), user);
    // The second argument replaces the email.
    QCOMPARE(user.copyWith(QStringLiteral("ann2"), QStringLiteral("new@example.org")).email(),
             std::optional<QString>(QStringLiteral("new@example.org")));
  }
};

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(LauncherUserTest)
#include "test_launcher_user.moc"
