// Behaviour of the string table: language codes, the pick rule, templates and composed texts.

#include "l10n/app_strings.h"
#include "l10n/language_codes.h"
#include "l10n/launcher_localizations.h"
#include "l10n/localization_tables.h"

#include "tessora/build_config.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <functional>

using namespace tessora;

// Lets std::function accessors be stored in test data columns and read back with QFETCH.
Q_DECLARE_METATYPE(std::function<QString(const AppStrings&)>)

namespace {

using Accessor = std::function<QString(const AppStrings&)>;

// A small set of tables: "Play" is translated for pl in the first phrase catalog, "Close" only
// in the second, "Search" in both (the first must win), "Save" in neither.
const LocalizationTables& fixtureTables() {
  // Built once on first use. The first list maps a language to its built-in wordings keyed by
  // string name. The second maps a language to a phrase catalog, whose "phrases" and
  // "extraPhrases" are keyed by the English text and whose "templates" hold formatted strings. The
  // Polish catalog also has a top-level friendInvitePrompt.
  static const LocalizationTables tables = LocalizationTables::fromDocuments(
      {
          {QStringLiteral("en"),
           R"({"play": "Play", "close": "Close", "search": "Search", "save": "Save",
               "playingGame": "Playing {title}", "memberCount": "{count} members",
               "friendInvitePrompt": "Send a friend request to @{login}?"})"},
          {QStringLiteral("ru"),
           R"({"play": "Играть", "close": "Закрыть", "search": "Поиск", "save": "Сохранить",
               "playingGame": "Играет в {title}", "memberCount": "Участников: {count}",
               "friendInvitePrompt": "Отправить заявку в друзья @{login}?"})"},
          {QStringLiteral("uk"), R"({"play": "Грати", "save": "Зберегти"})"},
      },
      {
          {QStringLiteral("pl"),
           R"({"phrases": {"Play": "Graj", "Search": "Szukaj"},
               "extraPhrases": {"Close": "Zamknij", "Search": "Wyszukaj"},
               "templates": {"playingGame": "Gra w {title}", "memberCount": "Członkowie: {count}"},
               "friendInvitePrompt": "Wysłać zaproszenie do znajomych do @{login}?"})"},
          {QStringLiteral("de"), R"({"phrases": {"Play": "Spielen"}})"},
      });
  return tables;
}

}  // namespace

class AppStringsTest : public QObject {
  Q_OBJECT

 private slots:
  // Codes are trimmed and compared without case, and only the part before "_" or "-" counts.
  // Aliases map ua to uk and cz to cs. Anything unsupported, empty or lacking a language part,
  // such as "_RU", becomes en.
  void normalizesLanguageCodes_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("code");
    QTest::newRow("locale name") << "uk_UA" << "uk";
    QTest::newRow("upper-case country alias") << "UA" << "uk";
    QTest::newRow("alias with blanks") << "  ua \t" << "uk";
    QTest::newRow("hyphenated") << "uk-ua" << "uk";
    QTest::newRow("czech alias") << "cz" << "cs";
    QTest::newRow("czech locale") << "cs-CZ" << "cs";
    QTest::newRow("portuguese variant") << "pt_BR" << "pt";
    QTest::newRow("kazakh") << "kk_KZ" << "kk";
    QTest::newRow("unsupported") << "zh" << "en";
    QTest::newRow("empty") << "" << "en";
    QTest::newRow("lone hyphen") << "-" << "en";
    QTest::newRow("region only") << "_RU" << "en";
  }
  void normalizesLanguageCodes() {
    QFETCH(QString, input);
    QFETCH(QString, code);
    QCOMPARE(normalizeLanguageCode(input), code);
    // Constructing AppStrings applies the same normalisation.
    QCOMPARE(AppStrings(input).languageCode(), code);
  }

  void systemLanguageIsSupported() {
    QVERIFY(supportedLanguageCodes().contains(systemLanguageCode()));
  }

  // Pick order shown by these rows: the language's built-in wording first, then its first phrase
  // catalog, then the second, and English otherwise, never another language. Templates follow the
  // same rule, so de without templates formats the English one.
  void picksWordingPerLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<Accessor>("accessor");
    QTest::addColumn<QString>("expected");
    const Accessor play = [](const AppStrings& s) { return s.play(); };
    const Accessor close = [](const AppStrings& s) { return s.close(); };
    const Accessor search = [](const AppStrings& s) { return s.search(); };
    const Accessor save = [](const AppStrings& s) { return s.save(); };
    const Accessor playing = [](const AppStrings& s) { return s.playingGame(QStringLiteral("Sky {count}")); };
    const Accessor members = [](const AppStrings& s) { return s.memberCount(3); };
    const Accessor invite = [](const AppStrings& s) { return s.friendInvitePrompt(QStringLiteral("neo")); };

    QTest::newRow("en built-in") << "en" << play << "Play";
    QTest::newRow("ru built-in") << "ru" << play << "Играть";
    QTest::newRow("uk built-in") << "uk" << play << "Грати";
    QTest::newRow("uk lacking a wording falls back to English") << "uk" << close << "Close";
    QTest::newRow("pl first catalog") << "pl" << play << "Graj";
    QTest::newRow("pl second catalog") << "pl" << close << "Zamknij";
    QTest::newRow("pl first catalog wins") << "pl" << search << "Szukaj";
    QTest::newRow("pl untranslated shows English, not Russian") << "pl" << save << "Save";
    QTest::newRow("de without templates keeps English template") << "de" << members << "3 members";
    QTest::newRow("unknown code reads English") << "xx" << play << "Play";
    QTest::newRow("ru template") << "ru" << members << "Участников: 3";
    QTest::newRow("pl template catalog") << "pl" << members << "Członkowie: 3";
    QTest::newRow("pl invite catalog") << "pl" << invite << "Wysłać zaproszenie do znajomych do @neo?";
    QTest::newRow("ru invite built-in") << "ru" << invite << "Отправить заявку в друзья @neo?";
    QTest::newRow("de invite without catalog") << "de" << invite << "Send a friend request to @neo?";
    // The game title is kept exactly, even when it looks like a placeholder.
    QTest::newRow("en playing") << "en" << playing << "Playing Sky {count}";
    QTest::newRow("ru playing") << "ru" << playing << "Играет в Sky {count}";
    QTest::newRow("pl playing translated around the title") << "pl" << playing << "Gra w Sky {count}";
  }
  void picksWordingPerLanguage() {
    QFETCH(QString, language);
    QFETCH(Accessor, accessor);
    QFETCH(QString, expected);
    // Passing fixtureTables makes these rows independent of the compiled-in data.
    QCOMPARE(accessor(AppStrings(language, fixtureTables())), expected);
  }

  // The compiled-in data: every language has its own words, and the game title in the
  // presence line is kept as given (it is never looked up as a phrase).
  void speaksEveryLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("play");
    QTest::addColumn<QString>("playing");
    QTest::addColumn<QString>("members");
    QTest::newRow("uk") << "uk" << "Грати" << "Грає в Sky {count}" << "Учасників: 7";
    QTest::newRow("ru") << "ru" << "Играть" << "Играет в Sky {count}" << "Участников: 7";
    QTest::newRow("en") << "en" << "Play" << "Playing Sky {count}" << "7 members";
    QTest::newRow("pl") << "pl" << "Graj" << "Gra w Sky {count}" << "Uczestnicy: 7";
    QTest::newRow("fr") << "fr" << "Jouer" << "Joue à Sky {count}" << "Membres : 7";
    QTest::newRow("de") << "de" << "Spielen" << "Spielt Sky {count}" << "Mitglieder: 7";
    QTest::newRow("es") << "es" << "Jugar" << "Jugando a Sky {count}" << "Miembros: 7";
    QTest::newRow("tr") << "tr" << "Oyna" << "Sky {count} oynuyor" << "Üye sayısı: 7";
    QTest::newRow("pt") << "pt" << "Jogar" << "Jogando Sky {count}" << "Membros: 7";
    QTest::newRow("sl") << "sl" << "Igraj" << "Igra Sky {count}" << "Člani: 7";
    QTest::newRow("sk") << "sk" << "Hrať" << "Hrá Sky {count}" << "Členovia: 7";
    QTest::newRow("cs") << "cs" << "Hrát" << "Hraje Sky {count}" << "Členové: 7";
    QTest::newRow("et") << "et" << "Mängi" << "Mängib: Sky {count}" << "Liikmeid: 7";
    QTest::newRow("kk") << "kk" << "Ойнау" << "Sky {count} ойнап жүр" << "Қатысушылар: 7";
  }
  void speaksEveryLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, play);
    QFETCH(QString, playing);
    QFETCH(QString, members);
    const AppStrings strings(language);
    QCOMPARE(strings.play(), play);
    QCOMPARE(strings.playingGame(QStringLiteral("Sky {count}")), playing);
    QCOMPARE(strings.memberCount(7), members);
    // Non-English failure reports must not contain the English heading, and the memory text must
    // still show the device total given (16384).
    if (language != u"en") {
      const QString report = strings.gameFailureDetails(QStringLiteral("a"), QStringLiteral("1"),
                                                        QStringLiteral("/l"), QStringLiteral("r"));
      QVERIFY2(!report.contains(QStringLiteral("Technical details")), qPrintable(report));
      QVERIFY(strings.memoryAutoDescription(2048, 8192, 16384).contains(u"16384"));
    }
    // The warning file is written under this name in the install folder.
    const QString fileName = strings.warningFileName();
    QVERIFY(fileName.endsWith(QStringLiteral(".txt")));
    // The name must avoid every character in this set, each of which a file name may not contain
    // on at least one common system.
    for (const QChar forbidden : QStringLiteral("/\\:*?\"<>|")) QVERIFY(!fileName.contains(forbidden));
  }

  // A language's own tables, read alone for a fast start, give every text exactly as the tables of
  // all languages do.
  void oneLanguageTablesMatchAllLanguages() {
    for (const QString& code : supportedLanguageCodes()) {
      const AppStrings alone(code);
      const AppStrings withAll(code, LocalizationTables::compiledIn());
      for (std::size_t index = 0; index < kAppStringKeyCount; ++index) {
        const AppStringKey key = appStringKeyAt(index);
        QVERIFY2(alone.text(key) == withAll.text(key), qPrintable(code + u' ' + appStringKeyName(key)));
      }
    }
    // A single language's tables still include the English wordings that serve as fallback, but
    // not another language's catalog.
    QVERIFY(LocalizationTables::compiledInFor(QStringLiteral("pl")).builtInWordings.contains(QStringLiteral("en")));
    QVERIFY(!LocalizationTables::compiledInFor(QStringLiteral("pl")).phraseCatalog.contains(QStringLiteral("de")));
  }

  // Rules shown here: every occurrence is replaced, a name without an entry stays, and a null
  // value gives empty text. Entries apply in the order given. For example, login = "{count}" turns
  // "Hi {login}" into "Hi {count}", which a following count = 5 turns into "Hi 5"; with count
  // first, the inserted "{count}" is left. Numbers print in full decimal. With "{{a}}", only the
  // inner placeholder is replaced, and "$1\" is inserted literally.
  void interpolatesTemplates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TemplateValues>("values");
    QTest::addColumn<QString>("expected");
    QTest::newRow("every occurrence") << "{a}+{a}={b}" << TemplateValues{{"a", 1}, {"b", 2}} << "1+1=2";
    QTest::newRow("placeholder without value stays") << "{a} {b}" << TemplateValues{{"a", "x"}} << "x {b}";
    QTest::newRow("missing value is empty") << "[{a}]" << TemplateValues{{"a", QVariant()}} << "[]";
    QTest::newRow("value with a placeholder is inserted unchanged")
        << "Hi {login}" << TemplateValues{{"login", "{count}"}} << "Hi {count}";
    QTest::newRow("a later name replaces an inserted placeholder")
        << "Hi {login}" << TemplateValues{{"login", "{count}"}, {"count", 5}} << "Hi 5";
    QTest::newRow("an earlier name does not") << "Hi {login}"
                                              << TemplateValues{{"count", 5}, {"login", "{count}"}} << "Hi {count}";
    QTest::newRow("large number in decimal") << "{n}" << TemplateValues{{"n", qint64(17179869184)}} << "17179869184";
    QTest::newRow("no escaping") << "{{a}}" << TemplateValues{{"a", "$1\\"}} << "{$1\\}";
  }
  void interpolatesTemplates() {
    QFETCH(QString, text);
    QFETCH(TemplateValues, values);
    QFETCH(QString, expected);
    QCOMPARE(interpolateLauncherTemplate(text, values), expected);
  }

  void composesTexts_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<Accessor>("accessor");
    QTest::addColumn<QString>("expected");
    const Accessor memoryWithoutTotal = [](const AppStrings& s) {
      return s.memoryAutoDescription(2048, 8192, std::nullopt);
    };
    const Accessor memoryWithTotal = [](const AppStrings& s) { return s.memoryAutoDescription(2048, 8192, 16384); };
    // The device-total sentence appears only when a total is given. The 1024 MB minimum is not an
    // argument here; it comes from the AppStrings side.
    QTest::newRow("memory without device total")
        << "en" << memoryWithoutTotal << "The game uses 2048 MB. Minimum is 1024 MB, maximum is 8192 MB.";
    QTest::newRow("memory with device total")
        << "en" << memoryWithTotal
        << "The game uses 2048 MB. Minimum is 1024 MB, maximum is 8192 MB. Device total: 16384 MB.";

    // The arguments are action, exit code, log path and reason, but the report puts the reason
    // under Cause first. An exit code of only blanks counts as absent. The Technical details
    // section appears only when an exit code or a log path is present.
    const Accessor failureBare = [](const AppStrings& s) {
      return s.gameFailureDetails(QStringLiteral("Act."), QStringLiteral("  "), QString(), QStringLiteral("Why."));
    };
    const Accessor failureFull = [](const AppStrings& s) {
      return s.gameFailureDetails(QStringLiteral("Act."), QStringLiteral("-1"), QStringLiteral("/tmp/game.log"),
                                  QStringLiteral("Why."));
    };
    const Accessor failureLogOnly = [](const AppStrings& s) {
      return s.gameFailureDetails(QStringLiteral("Act."), QString(), QStringLiteral("/tmp/game.log"),
                                  QStringLiteral("Why."));
    };
    QTest::newRow("failure without technical details") << "en" << failureBare << "Cause\nWhy.\n\nWhat to do\nAct.";
    QTest::newRow("failure with exit code and log")
        << "en" << failureFull
        << "Cause\nWhy.\n\nWhat to do\nAct.\n\nTechnical details\nExit code: -1\nLog: /tmp/game.log";
    QTest::newRow("failure with log only")
        << "en" << failureLogOnly << "Cause\nWhy.\n\nWhat to do\nAct.\n\nTechnical details\nLog: /tmp/game.log";
    QTest::newRow("failure in Russian")
        << "ru" << failureFull
        << "Причина\nWhy.\n\nЧто сделать\nAct.\n\nТехнические детали\nКод завершения: -1\nЛог: /tmp/game.log";
    QTest::newRow("failure in Ukrainian")
        << "uk" << failureFull
        << "Причина\nWhy.\n\nЩо зробити\nAct.\n\nТехнічні деталі\nКод завершення: -1\nЖурнал: /tmp/game.log";

    const Accessor returningSaved = [](const AppStrings& s) { return s.welcomeReturningSubtitle(QStringLiteral("neo")); };
    const Accessor returningEmpty = [](const AppStrings& s) { return s.welcomeReturningSubtitle(QString()); };
    QTest::newRow("returning with login") << "en" << returningSaved << "We found saved sign-in data for neo.";
    // An empty login gives the sign-in prompt instead of naming a user.
    QTest::newRow("returning without login") << "en" << returningEmpty << "Sign in to continue playing.";

    const Accessor connection = [](const AppStrings& s) { return s.connectionUnavailableMessage(); };
    QTest::newRow("connection message")
        << "en" << connection
        << QStringLiteral("The launcher could not connect to Tessora servers. Check your internet connection.\n\n"
                          "If you are sure your internet works, enable a VPN, change your network, or try another "
                          "device.\n\n") +
               QString::fromUtf8(build::kSupportUrl);

    // 0 to 3 and 10 have their own words, while 4 and -1 both read "Version".
    const Accessor versionStatuses = [](const AppStrings& s) {
      QStringList words;
      for (int code : {0, 1, 2, 3, 4, 10, -1}) words.append(s.gameVersionStatus(code));
      return words.join(u'|');
    };
    QTest::newRow("version statuses") << "en" << versionStatuses
                                      << "Draft|In review|Accepted|Rejected|Version|Main|Version";
    // Indexes 0 to 6 are named, and 7 gives an empty string.
    const Accessor downloadStatuses = [](const AppStrings& s) {
      QStringList words;
      for (int index = 0; index <= 7; ++index) words.append(s.downloadStatus(index));
      return words.join(u'|');
    };
    QTest::newRow("download statuses") << "en" << downloadStatuses
                                       << "Queued|Downloading|Paused|Verifying|Complete|Failed|Cancelled|";
    // -1 and 4 give empty strings around the four named states.
    const Accessor gameStatuses = [](const AppStrings& s) {
      QStringList words;
      for (int index = -1; index <= 4; ++index) words.append(s.gameStatus(index));
      return words.join(u'|');
    };
    QTest::newRow("game statuses") << "en" << gameStatuses << "|Ready|Update|Installing|Unavailable|";
    // Type names match case-sensitively, so "FLAT" and the empty type read "Default".
    const Accessor worldTypes = [](const AppStrings& s) {
      QStringList words;
      for (const char* type : {"flat", "largeBiomes", "amplified", "default", "FLAT", ""}) {
        words.append(s.worldTypeName(QString::fromLatin1(type)));
      }
      return words.join(u'|');
    };
    QTest::newRow("world types") << "en" << worldTypes << "Flat|Large biomes|Amplified|Default|Default|Default";
    const Accessor worldDescription = [](const AppStrings& s) { return s.worldTypeDescription(QStringLiteral("x")); };
    QTest::newRow("world type description") << "en" << worldDescription << "Standard Tessora generation.";

    // Under a Russian interface, each language is named in itself. Aliases and locale names are
    // normalised first, and unknown or empty codes give "English".
    const Accessor names = [](const AppStrings& s) {
      QStringList list;
      for (const char* code : {"cs", "UA", "kk_KZ", "zz", ""}) list.append(s.languageName(QString::fromLatin1(code)));
      return list.join(u'|');
    };
    QTest::newRow("language names are their own") << "ru" << names << "Čeština|Українська|Қазақша|English|English";
  }
  void composesTexts() {
    QFETCH(QString, language);
    QFETCH(Accessor, accessor);
    QFETCH(QString, expected);
    QCOMPARE(accessor(AppStrings(language)), expected);
  }

  // The trailing spaces of the first three wordings are part of the text and must survive. The
  // warning body ends with a newline and holds exactly two blank-line breaks.
  void englishWordingsKeepTheirSpacing() {
    const AppStrings en(u"en");
    QCOMPARE(en.noAccountYet(), QStringLiteral("Don't have an account yet? "));
    QCOMPARE(en.alreadyHaveAccount(), QStringLiteral("Do you already have an account? "));
    QCOMPARE(en.technicalProblems(), QStringLiteral("We are having technical problems. Please contact support: "));
    QCOMPARE(en.delete_(), QStringLiteral("Delete"));
    QCOMPARE(en.register_(), QStringLiteral("Register"));
    QVERIFY(en.warningFileBody().endsWith(u'\n'));
    QCOMPARE(en.warningFileBody().count(QStringLiteral("\n\n")), 2);
  }

  // The signal compares raw codes. Repeating "uk" stays silent, but "uk_UA" signals although it
  // normalises to the same uk. A null object yields English strings.
  void localizationsSignalOnlyWhenTheRawCodeChanges() {
    LauncherLocalizations localizations(QStringLiteral("uk"));
    QSignalSpy changed(&localizations, &LauncherLocalizations::languageChanged);
    localizations.setRawLanguageCode(QStringLiteral("uk"));
    QCOMPARE(changed.count(), 0);
    localizations.setRawLanguageCode(QStringLiteral("uk_UA"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(localizations.languageCode(), QStringLiteral("uk"));
    localizations.setRawLanguageCode(QStringLiteral("cz"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(localizations.strings().languageCode(), QStringLiteral("cs"));
    QCOMPARE(LauncherLocalizations::of(nullptr).languageCode(), QStringLiteral("en"));
  }
};

QTEST_GUILESS_MAIN(AppStringsTest)
#include "test_app_strings.moc"
