/*
 * Reads the JSON localization data compiled into the program's resources into LocalizationTables.
 * Built-in documents fill one wording slot per key, and catalog documents fill the phrase,
 * template and invite maps. Bad data is recorded as text in `problems`, logged once per load, and
 * skipped rather than aborting. `compiledInFor` caches one table set per language behind a mutex.
 */
#include "l10n/localization_tables.h"

#include "l10n/language_codes.h"
#include "utils/json_document.h"

#include <QtCore/QFile>
#include <QtCore/QMutex>

#include <memory>

#include <nlohmann/json.hpp>

// Q_INIT_RESOURCE must be used outside any namespace. Calling it also keeps the linker from
// dropping the resource data of this static library.
static void initLocalizationResources() { Q_INIT_RESOURCE(l10n); }

namespace tessora {

namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> parseObject(const QByteArray& bytes, const QString& what, QStringList& problems) {
  // Failure leaves `problems` with one line prefixed by `what`, and the caller skips the document
  // entirely.
  json::ParseOutcome document = json::parseObject(bytes, {.maxBytes = -1});
  if (!document.ok()) {
    problems.append(what + QStringLiteral(": not a JSON object"));
    return std::nullopt;
  }
  return std::move(document.value);
}

QString toQString(const std::string& text) { return QString::fromStdString(text); }

// An absent member gives an empty map without any problem. A non-object member is reported, and
// each non-text entry is reported and dropped on its own.
PhraseMap readPhraseMap(const Json& document, const char* member, const QString& what,
                        QStringList& problems) {
  PhraseMap map;
  const auto it = document.find(member);
  if (it == document.end()) return map;
  if (!it->is_object()) {
    problems.append(what + QStringLiteral(": \"%1\" is not an object").arg(QLatin1String(member)));
    return map;
  }
  for (const auto& [from, to] : it->items()) {
    if (!to.is_string()) {
      problems.append(what + QStringLiteral(": value of \"%1\" is not text").arg(toQString(from)));
      continue;
    }
    map.insert(toQString(from), toQString(to.get<std::string>()));
  }
  return map;
}

void readBuiltIns(LocalizationTables& tables, const QString& code, const QByteArray& bytes) {
  const QString what = QStringLiteral("built-in wordings %1").arg(code);
  const auto document = parseObject(bytes, what, tables.problems);
  if (!document) return;
  // Sized to the key count with null strings, so keys absent from the document stay null and
  // `builtInWording` reports them as missing.
  std::vector<QString> wordings(kAppStringKeyCount);
  for (const auto& [name, value] : document->items()) {
    const auto key = appStringKeyFromName(toQString(name));
    if (!key) {
      tables.problems.append(what + QStringLiteral(": unknown key \"%1\"").arg(toQString(name)));
      continue;
    }
    if (!value.is_string()) {
      tables.problems.append(what + QStringLiteral(": \"%1\" is not text").arg(toQString(name)));
      continue;
    }
    wordings[appStringIndex(*key)] = toQString(value.get<std::string>());
  }
  // An unparseable document inserts nothing, so every key of that language reads as missing.
  tables.builtInWordings.insert(code, std::move(wordings));
}

void readCatalog(LocalizationTables& tables, const QString& code, const QByteArray& bytes) {
  const QString what = QStringLiteral("catalog %1").arg(code);
  const auto document = parseObject(bytes, what, tables.problems);
  if (!document) return;
  // Unknown members are only reported, and the known ones are still read below.
  for (const auto& [member, value] : document->items()) {
    if (member != "phrases" && member != "extraPhrases" && member != "templates" &&
        member != "friendInvitePrompt") {
      tables.problems.append(what + QStringLiteral(": unknown member \"%1\"").arg(toQString(member)));
    }
  }
  // All three maps are inserted even when empty.
  tables.phraseCatalog.insert(code, readPhraseMap(*document, "phrases", what, tables.problems));
  tables.secondPhraseCatalog.insert(code,
                                    readPhraseMap(*document, "extraPhrases", what, tables.problems));
  tables.templateCatalog.insert(code, readPhraseMap(*document, "templates", what, tables.problems));
  const auto invite = document->find("friendInvitePrompt");
  if (invite != document->end()) {
    if (invite->is_string()) {
      tables.friendInvitePromptCatalog.insert(code, toQString(invite->get<std::string>()));
    } else {
      tables.problems.append(what + QStringLiteral(": \"friendInvitePrompt\" is not text"));
    }
  }
}

QByteArray readResource(const QString& path, QStringList& problems) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    problems.append(QStringLiteral("missing data file %1").arg(path));
    // The empty bytes are still handed on to parsing by the caller.
    return {};
  }
  return file.readAll();
}

}  // namespace

QString LocalizationTables::builtInWording(const QString& languageCode, AppStringKey key) const {
  const auto it = builtInWordings.constFind(languageCode);
  if (it == builtInWordings.constEnd()) return {};
  // The index is always in range, because every stored vector has `kAppStringKeyCount` entries.
  return it->at(appStringIndex(key));
}

LocalizationTables LocalizationTables::fromDocuments(const QMap<QString, QByteArray>& builtIns,
                                                     const QMap<QString, QByteArray>& catalogs) {
  LocalizationTables tables;
  // QMap iterates in key order, so problems appear in a stable order.
  for (auto it = builtIns.constBegin(); it != builtIns.constEnd(); ++it) {
    readBuiltIns(tables, it.key(), it.value());
  }
  for (auto it = catalogs.constBegin(); it != catalogs.constEnd(); ++it) {
    readCatalog(tables, it.key(), it.value());
  }
  return tables;
}

namespace {

// Reads the compiled-in data files of the given languages; problems are reported once per load.
LocalizationTables loadCompiledIn(const QStringList& codes) {
  // Registers the resources before any QFile under ":/l10n" is opened.
  initLocalizationResources();
  QStringList problems;
  QMap<QString, QByteArray> builtIns;
  QMap<QString, QByteArray> catalogs;
  for (const QString& code : codes) {
    if (hasBuiltInWordings(code)) {
      builtIns.insert(code, readResource(QStringLiteral(":/l10n/builtin/%1.json").arg(code), problems));
    } else {
      catalogs.insert(code, readResource(QStringLiteral(":/l10n/catalogs/%1.json").arg(code), problems));
    }
  }
  LocalizationTables result = LocalizationTables::fromDocuments(builtIns, catalogs);
  // File-reading problems are listed ahead of parsing problems.
  result.problems = problems + result.problems;
  for (const QString& problem : std::as_const(result.problems)) {
    qWarning("Localization data: %s", qUtf8Printable(problem));
  }
  return result;
}

}  // namespace

const LocalizationTables& LocalizationTables::compiledIn() {
  static const LocalizationTables tables = loadCompiledIn(supportedLanguageCodes());
  return tables;
}

const LocalizationTables& LocalizationTables::compiledInFor(const QString& normalizedCode) {
  static QMutex mutex;
  static QHash<QString, std::shared_ptr<const LocalizationTables>> loaded;
  const QMutexLocker lock(&mutex);
  // Values are shared pointers so the returned reference points at a heap object that stays put
  // when the hash rehashes.
  auto& slot = loaded[normalizedCode];
  if (!slot) {
    QStringList codes{QStringLiteral("en")};
    // For "pl" this loads en built-ins plus the pl catalog. An unsupported code loads English
    // alone, and "en" is never added twice.
    if (normalizedCode != codes.first() && supportedLanguageCodes().contains(normalizedCode)) codes.append(normalizedCode);
    slot = std::make_shared<const LocalizationTables>(loadCompiledIn(codes));
  }
  return *slot;
}

}  // namespace tessora
