// Website addresses the launcher opens: a wrong language segment, a lost query parameter or a token
// that is not encoded sends the player to the wrong page or signs them in as nobody.
#include "services/tessora_web_config.h"

#include "services/launcher_user.h"

#include <QtTest/QtTest>

using tessora::LauncherUser;
using tessora::TessoraWebConfig;

namespace {
using OptionalText = std::optional<QString>;

// Built once and reused. The user id contains a space and the token contains + & = /, so the
// queries must percent-encode them (see userQuery in pages_data).
const LauncherUser& signedInUser() {
  static const LauncherUser user(LauncherUser::Fields{
      .userId = QStringLiteral("u 7"),
      .login = QStringLiteral("ann"),
      .accessToken = QStringLiteral("a+b&c=d/e"),
  });
  return user;
}

// Selects which TessoraWebConfig method pages() calls for a row.
enum class Builder { legal, support, balance, character, characterOnboarding, creatorEdit, creatorVersions };
}  // namespace

// Registration lets these types serve as QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(Builder)

class TessoraWebConfigTest : public QObject {
  Q_OBJECT

 private slots:
  void webLanguageSegment_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<OptionalText>("segment");
    // Every Ukrainian spelling, in any case and with "-" or "_", maps to the site segment "ua".
    for (const char* code : {"ua", "uk", "uk-ua", "UK_UA", "Uk-Ua"}) QTest::newRow(code) << code << OptionalText("ua");
    // English, unknown and malformed codes give no segment. This covers "uk-by", which starts like
    // Ukrainian, and "ru " and "-ru", which are not trimmed.
    for (const char* code : {"en", "en-us", "EN_US", "en-gb", "uk-by", "zh", "", "english", "ru ", "-ru"}) {
      QTest::newRow(code[0] ? code : "empty") << code << OptionalText();
    }
    // These codes map to themselves as the segment.
    for (const char* code : {"ru", "kk", "pl", "fr", "de", "es", "tr", "pt", "sl", "sk", "cs", "et"}) {
      QTest::newRow(code) << code << OptionalText(QString::fromLatin1(code));
    }
    // A region suffix after "_" or "-" is dropped, including later parts such as "-AT-x".
    QTest::newRow("ru_RU") << "ru_RU" << OptionalText("ru");
    QTest::newRow("pt-BR") << "pt-BR" << OptionalText("pt");
    QTest::newRow("de-AT-x") << "de-AT-x" << OptionalText("de");
  }
  void webLanguageSegment() {
    QFETCH(QString, code);
    QFETCH(OptionalText, segment);
    QCOMPARE(TessoraWebConfig::webLanguageSegment(code), segment);
  }

  void pages_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<Builder>("builder");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("argument");  // path, package id or game id
    QTest::addColumn<bool>("withUser");
    QTest::addColumn<QString>("expected");
    const QString site = QStringLiteral("https://tessora.example");
    // The user query always follows launcher=1, in the order userId, accessToken, login. The space
    // becomes %20 and + & = / become %2B %26 %3D %2F.
    const QString userQuery = QStringLiteral("&launcherUserId=u%207&launcherAccessToken=a%2Bb%26c%3Dd%2Fe&launcherLogin=ann");

    // The package id is trimmed before it becomes the packageId parameter.
    QTest::newRow("balance uk, padded package id")
        << site << Builder::balance << "uk" << "  p1  " << false << site + "/ua/balance?launcher=1&packageId=p1";
    // English adds no language segment, and an empty package id leaves out packageId entirely.
    QTest::newRow("balance en, empty package id")
        << site << Builder::balance << "en" << "" << false << site + "/balance?launcher=1";
    QTest::newRow("balance, blank package id")
        << site << Builder::balance << "de" << "   " << false << site + "/de/balance?launcher=1";
    // Leading and trailing slashes of the path are removed before it is placed after the language.
    QTest::newRow("legal ru_RU, slashes trimmed") << site << Builder::legal << "ru_RU" << "/terms/" << false
                                                  << site + "/ru/terms";
    QTest::newRow("legal de, blank path") << site << Builder::legal << "de" << "  " << false << site + "/de";
    QTest::newRow("legal en-GB: no language") << site << Builder::legal << "en-GB" << "eula" << false
                                              << site + "/eula";
    // A path of only slashes and spaces leaves the bare site address, with no trailing slash.
    QTest::newRow("legal en, only slashes") << site << Builder::legal << "en" << " // " << false << site;
    // The inner slash is encoded as %2F, so "legal/terms" stays one path segment rather than two.
    QTest::newRow("legal inner slash stays in the segment")
        << site << Builder::legal << "pl" << "/legal/terms/" << false << site + "/pl/legal%2Fterms";
    QTest::newRow("support") << site << Builder::support << "cs" << "" << false << site + "/cs/support";
    QTest::newRow("character pl onboarding with user")
        << site << Builder::characterOnboarding << "pl" << "" << true
        << site + "/pl/character?launcher=1&onboarding=1" + userQuery;
    QTest::newRow("character pl onboarding without user")
        << site << Builder::characterOnboarding << "pl" << "" << false
        << site + "/pl/character?launcher=1&onboarding=1";
    QTest::newRow("character with user") << site << Builder::character << "uk" << "" << true
                                         << site + "/ua/character?launcher=1" + userQuery;
    QTest::newRow("creator edit kk, id with a blank")
        << site << Builder::creatorEdit << "kk" << "g 1" << false << site + "/kk/creator/games/g%201/edit?launcher=1";
    // Creator game ids are not trimmed. The leading space becomes %20 and the slash %2F, inside a
    // single segment.
    QTest::newRow("creator edit, id not trimmed")
        << site << Builder::creatorEdit << "en" << " g/2" << true
        << site + "/creator/games/%20g%2F2/edit?launcher=1" + userQuery;
    QTest::newRow("creator versions") << site << Builder::creatorVersions << "tr" << "g9" << true
                                      << site + "/tr/creator/games/g9/versions?launcher=1" + userQuery;

    const QString nested = QStringLiteral("http://127.0.0.1:8765/site/");
    // The base path "/site/" is kept, and the language segment follows it with no doubled slash.
    QTest::newRow("base path kept") << nested << Builder::balance << "uk" << "p2" << false
                                    << "http://127.0.0.1:8765/site/ua/balance?launcher=1&packageId=p2";
    QTest::newRow("base path, lone slash") << site + "/" << Builder::legal << "fr" << "privacy" << false
                                           << site + "/fr/privacy";
    // The legal page keeps a query that was already on the base address.
    QTest::newRow("legal keeps the base query") << site + "/?ref=app" << Builder::legal << "es" << "terms" << false
                                                << site + "/es/terms?ref=app";
    // The balance page replaces the base query with its own launcher=1.
    QTest::newRow("balance replaces the base query") << site + "/?ref=app" << Builder::balance << "en" << "" << false
                                                     << site + "/balance?launcher=1";
  }
  void pages() {
    QFETCH(QString, base);
    QFETCH(Builder, builder);
    QFETCH(QString, language);
    QFETCH(QString, argument);
    QFETCH(bool, withUser);
    QFETCH(QString, expected);
    const TessoraWebConfig config{QUrl(base)};
    // Without a user, the character and creator addresses carry no launcher user parameters.
    const LauncherUser* user = withUser ? &signedInUser() : nullptr;
    QUrl result;
    switch (builder) {
      case Builder::legal: result = config.legalUri(language, argument); break;
      case Builder::support: result = config.supportUri(language); break;
      case Builder::balance: result = config.balanceUri(language, argument); break;
      case Builder::character: result = config.characterUri(language, false, user); break;
      case Builder::characterOnboarding: result = config.characterUri(language, true, user); break;
      case Builder::creatorEdit: result = config.creatorGameEditUri(argument, language, user); break;
      case Builder::creatorVersions: result = config.creatorGameVersionsUri(argument, language, user); break;
    }
    // FullyEncoded output is compared, so each percent-escape in the expected text must match
    // exactly.
    QCOMPARE(result.toString(QUrl::FullyEncoded), expected);
  }

  void termsWithFragment() {
    // legalUri returns a plain QUrl, so a caller can add a fragment after the path.
    QUrl terms = TessoraWebConfig(QUrl(QStringLiteral("https://tessora.example"))).legalUri("ru", "terms");
    terms.setFragment(QStringLiteral("payments"));
    QCOMPARE(terms.toString(QUrl::FullyEncoded), QStringLiteral("https://tessora.example/ru/terms#payments"));
  }

  void userQueryValuesDecodeBack() {
    const QUrl url = TessoraWebConfig(QUrl(QStringLiteral("https://tessora.example")))
                         .characterUri(QStringLiteral("en"), false, &signedInUser());
    const QUrlQuery query(url);
    // Decoding the built query gives back the raw token and user id, so the encoding round-trips.
    QCOMPARE(query.queryItemValue(QStringLiteral("launcherAccessToken"), QUrl::FullyDecoded), QStringLiteral("a+b&c=d/e"));
    QCOMPARE(query.queryItemValue(QStringLiteral("launcherUserId"), QUrl::FullyDecoded), QStringLiteral("u 7"));
  }
};

QTEST_GUILESS_MAIN(TessoraWebConfigTest)
#include "test_tessora_web_config.moc"
