// Completeness of the compiled-in wordings and catalogs: every key has its three built-in
// wordings, every catalog language translates every text and template, placeholders survive
// translation, and no catalog entry is keyed by a wording that does not exist.

#include "l10n/app_strings.h"
#include "l10n/language_codes.h"
#include "l10n/localization_tables.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtTest/QTest>

using namespace tessora;

namespace {

// Finds each brace-wrapped name made only of letters, then sorts and drops repeats, so two texts
// match when they use the same set of names in any order and any count: "{n} of {total}, {n} left"
// gives ["{n}", "{total}"].
QStringList placeholdersOf(const QString& text) {
  static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z]+\\}"));
  QStringList found;
  for (auto it = placeholder.globalMatch(text); it.hasNext();) found.append(it.next().captured());
  found.sort();
  found.removeDuplicates();
  return found;
}

// Texts that are joined to others keep their leading and trailing blanks in translation.
bool sameEdges(const QString& translated, const QString& original) {
  // Both texts must be empty or both non-empty. front() and back() are read only when the original
  // is non-empty, and by then the translation is non-empty too. For the original " of ", the
  // translation "de " fails because its first character is not blank.
  const auto blank = [](QChar c) { return c.isSpace(); };
  return translated.isEmpty() == original.isEmpty() &&
         (original.isEmpty() || (blank(translated.front()) == blank(original.front()) &&
                                 blank(translated.back()) == blank(original.back())));
}

const LocalizationTables& tables() { return LocalizationTables::compiledIn(); }

// The English built-in wording is the reference for placeholders and edge blanks in every
// comparison below.
QString english(AppStringKey key) { return tables().builtInWording(QStringLiteral("en"), key); }

// English wordings of the texts translated by wording, and the keys translated by key.
QSet<QString> englishPhrases() {
  // Template keys are left out because the template catalog is keyed by key name, not by English
  // wording. The set drops repeated wordings, so two keys with the same English text share one
  // catalog entry.
  QSet<QString> phrases;
  for (std::size_t i = 0; i < kAppStringKeyCount; ++i) {
    const AppStringKey key = appStringKeyAt(i);
    if (!isTemplateKind(appStringKind(key))) phrases.insert(english(key));
  }
  return phrases;
}

// friendInvitePrompt is left out here because each language gives it through its own catalog,
// which is checked separately at the end of catalogsAreComplete.
QList<AppStringKey> catalogTemplateKeys() {
  QList<AppStringKey> keys;
  for (std::size_t i = 0; i < kAppStringKeyCount; ++i) {
    const AppStringKey key = appStringKeyAt(i);
    if (isTemplateKind(appStringKind(key)) && key != AppStringKey::friendInvitePrompt) keys.append(key);
  }
  return keys;
}

// Languages with built-in wordings are covered by builtInWordingsAreComplete; only the rest are
// expected to carry catalogs.
QStringList catalogLanguages() {
  QStringList codes;
  for (const QString& code : supportedLanguageCodes()) {
    if (!hasBuiltInWordings(code)) codes.append(code);
  }
  return codes;
}

// Each language code becomes one data row named after the code, under the column the tests fetch
// as "language".
void addLanguageRows(const QStringList& codes) {
  QTest::addColumn<QString>("language");
  for (const QString& code : codes) QTest::newRow(qPrintable(code)) << code;
}

}  // namespace

// Qt Test runs each private slot as a test case, and a slot with a matching _data slot runs once
// per row added there.
class StringCatalogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Comparing with an empty list makes a failure print every problem recorded while reading the
  // tables.
  void dataFilesReadCleanly() { QCOMPARE(tables().problems, QStringList()); }

  void builtInWordingsAreComplete_data() { addLanguageRows({"uk", "ru", "en"}); }
  // For "en" the wording is compared with itself, so only a blank wording can fail there.
  void builtInWordingsAreComplete() {
    QFETCH(QString, language);
    QStringList faults;
    for (std::size_t i = 0; i < kAppStringKeyCount; ++i) {
      const AppStringKey key = appStringKeyAt(i);
      const QString wording = tables().builtInWording(language, key);
      const QString name = appStringKeyName(key);
      // The checks form one chain, so a key reports only its first fault, and a wording made only
      // of blanks counts as missing.
      if (wording.trimmed().isEmpty()) {
        faults.append(name + QStringLiteral(": no wording"));
      } else if (placeholdersOf(wording) != placeholdersOf(english(key))) {
        faults.append(name + QStringLiteral(": placeholders differ from English"));
      } else if (!sameEdges(wording, english(key))) {
        faults.append(name + QStringLiteral(": leading or trailing blank differs from English"));
      }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
  }

  void catalogsAreComplete_data() { addLanguageRows(catalogLanguages()); }
  void catalogsAreComplete() {
    QFETCH(QString, language);
    QStringList faults;
    // value() gives an empty map for a language with no catalog, so such a language reports every
    // phrase as untranslated instead of failing once.
    const PhraseMap first = tables().phraseCatalog.value(language);
    const PhraseMap second = tables().secondPhraseCatalog.value(language);
    const PhraseMap templates = tables().templateCatalog.value(language);
    const QSet<QString> phrases = englishPhrases();

    // A phrase needs an entry in only one of the two catalogs.
    for (const QString& phrase : phrases) {
      if (!first.contains(phrase) && !second.contains(phrase)) {
        faults.append(QStringLiteral("untranslated: \"%1\"").arg(phrase));
      }
    }
    for (const PhraseMap* catalog : {&first, &second}) {
      for (auto it = catalog->constBegin(); it != catalog->constEnd(); ++it) {
        // Catalog keys are English wordings, so a key outside the phrase set belongs to no current
        // text.
        if (!phrases.contains(it.key())) {
          faults.append(QStringLiteral("entry for a wording that does not exist: \"%1\"").arg(it.key()));
        }
        if (it.value().trimmed().isEmpty()) faults.append(QStringLiteral("empty: \"%1\"").arg(it.key()));
        // The key is itself the English wording, so placeholders and edges are compared against
        // the key.
        if (placeholdersOf(it.value()) != placeholdersOf(it.key())) {
          faults.append(QStringLiteral("placeholders differ: \"%1\"").arg(it.key()));
        }
        if (!sameEdges(it.value(), it.key())) {
          faults.append(QStringLiteral("leading or trailing blank differs: \"%1\"").arg(it.key()));
        }
      }
    }

    QSet<QString> templateNames;
    // Template names are collected here so the loop below can flag catalog entries whose names
    // match no key.
    for (const AppStringKey key : catalogTemplateKeys()) {
      const QString name = appStringKeyName(key);
      templateNames.insert(name);
      const QString translated = templates.value(name);
      if (translated.trimmed().isEmpty()) {
        faults.append(QStringLiteral("untranslated template: %1").arg(name));
      } else if (placeholdersOf(translated) != placeholdersOf(english(key))) {
        faults.append(QStringLiteral("template placeholders differ: %1").arg(name));
      } else if (!sameEdges(translated, english(key))) {
        faults.append(QStringLiteral("leading or trailing blank differs: %1").arg(name));
      }
    }
    for (auto it = templates.constBegin(); it != templates.constEnd(); ++it) {
      if (!templateNames.contains(it.key())) faults.append(QStringLiteral("unknown template: %1").arg(it.key()));
    }

    // This one text gets no edge check, only the emptiness and placeholder checks.
    const QString invite = tables().friendInvitePromptCatalog.value(language);
    if (invite.trimmed().isEmpty()) {
      faults.append(QStringLiteral("untranslated template: friendInvitePrompt"));
    } else if (placeholdersOf(invite) != placeholdersOf(english(AppStringKey::friendInvitePrompt))) {
      faults.append(QStringLiteral("template placeholders differ: friendInvitePrompt"));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
  }

  // Each enumeration has a distinct, non-empty word for every value in every language.
  void enumerationsAreComplete_data() { addLanguageRows(supportedLanguageCodes()); }
  void enumerationsAreComplete() {
    QFETCH(QString, language);
    const AppStrings strings(language);
    // Every word must be non-blank, and no two values of one enumeration may share a word; the set
    // built from the list is smaller than the list exactly when a word repeats.
    const auto check = [](const QString& what, const QStringList& words) {
      for (const QString& word : words) {
        QVERIFY2(!word.trimmed().isEmpty(), qPrintable(what + QStringLiteral(": empty word")));
      }
      QVERIFY2(QSet<QString>(words.begin(), words.end()).size() == words.size(),
               qPrintable(what + QStringLiteral(": two values share a word: ") + words.join(u'|')));
    };
    QStringList words;
    // Indexes 0 to 6 are the download statuses, and each must have its own word.
    for (int index = 0; index < 7; ++index) words.append(strings.downloadStatus(index));
    check(QStringLiteral("downloadStatus"), words);
    words.clear();
    for (int index = 0; index < 4; ++index) words.append(strings.gameStatus(index));
    check(QStringLiteral("gameStatus"), words);
    words.clear();
    for (int code : {0, 1, 2, 3, 10, 99}) words.append(strings.gameVersionStatus(code));
    check(QStringLiteral("gameVersionStatus"), words);
    const QStringList worldTypes{QStringLiteral("default"), QStringLiteral("flat"), QStringLiteral("largeBiomes"),
                                 QStringLiteral("amplified")};
    words.clear();
    // World types are named by their text keys, and both the names and the descriptions must
    // differ across the four types.
    for (const QString& type : worldTypes) words.append(strings.worldTypeName(type));
    check(QStringLiteral("worldTypeName"), words);
    words.clear();
    for (const QString& type : worldTypes) words.append(strings.worldTypeDescription(type));
    check(QStringLiteral("worldTypeDescription"), words);
  }
};

// Runs the tests under a core application, with no windowing system needed.
QTEST_GUILESS_MAIN(StringCatalogsTest)
#include "test_string_catalogs.moc"
