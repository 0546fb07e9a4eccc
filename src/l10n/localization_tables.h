#pragma once

// The wordings and translation catalogs behind AppStrings, read once from the data files
// compiled into the program and never changed afterwards.
//
// Built-in wordings: for uk, ru and en, one wording per AppStringKey.
// Catalogs, for the eleven other languages:
//   - two phrase catalogs: the ENGLISH wording of a text -> its translation (the first wins);
//   - the template catalog: template key -> translated template;
//   - the friend-invite catalog: the translated friendInvitePrompt template.

#include "l10n/app_string_key.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace tessora {

using PhraseMap = QHash<QString, QString>;

struct LocalizationTables {
  // language code -> wordings indexed by AppStringKey; a null QString marks a missing wording.
  QHash<QString, std::vector<QString>> builtInWordings;
  QHash<QString, PhraseMap> phraseCatalog;
  QHash<QString, PhraseMap> secondPhraseCatalog;
  QHash<QString, PhraseMap> templateCatalog;
  QHash<QString, QString> friendInvitePromptCatalog;
  // What could not be read from the data files: unknown keys, values that are not text,
  // documents that are not JSON objects. Empty for sound data.
  QStringList problems;

  // The built-in wording of a key, or a null QString when the data has none.
  QString builtInWording(const QString& languageCode, AppStringKey key) const;

  // Reads the data files: builtIns maps uk/ru/en to their wordings document, catalogs maps each
  // further language code to its catalog document. Unreadable parts are recorded in `problems`.
  static LocalizationTables fromDocuments(const QMap<QString, QByteArray>& builtIns,
                                          const QMap<QString, QByteArray>& catalogs);

  // The tables compiled into the program, every language, loaded on first use.
  static const LocalizationTables& compiledIn();

  // The compiled-in tables one language needs (its own data and the English wordings every text
  // falls back to), loaded on first use and kept for the life of the program. Reading one language
  // instead of fourteen keeps the first screen fast. `normalizedCode` is a supported language code.
  static const LocalizationTables& compiledInFor(const QString& normalizedCode);
};

}  // namespace tessora
