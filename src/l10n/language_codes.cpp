/*
 * Maps locale names and stored codes to the fourteen supported languages. One fixed table gives
 * both the menu order and each language's native name. `normalizeLanguageCode` always returns a
 * code that is in that table.
 */
#include "l10n/language_codes.h"

#include <QtCore/QLocale>

#include <array>
#include <utility>

namespace tessora {

namespace {

struct LanguageEntry {
  const char16_t* code;
  const char16_t* displayName;
};

// The entry order is the menu order reported by `supportedLanguageCodes`.
constexpr std::array<LanguageEntry, 14> kLanguages{{
    {u"uk", u"Українська"},
    {u"ru", u"Русский"},
    {u"en", u"English"},
    {u"pl", u"Polski"},
    {u"fr", u"Français"},
    {u"de", u"Deutsch"},
    {u"es", u"Español"},
    {u"tr", u"Türkçe"},
    {u"pt", u"Português"},
    {u"sl", u"Slovenščina"},
    {u"sk", u"Slovenčina"},
    {u"cs", u"Čeština"},
    {u"et", u"Eesti"},
    {u"kk", u"Қазақша"},
}};

const LanguageEntry* findLanguage(QStringView code) {
  for (const auto& entry : kLanguages) {
    if (code == QStringView(entry.code)) return &entry;
  }
  return nullptr;
}

}  // namespace

const QStringList& supportedLanguageCodes() {
  // Built once, on first call, and shared afterwards.
  static const QStringList codes = [] {
    QStringList list;
    for (const auto& entry : kLanguages) list.append(QString::fromUtf16(entry.code));
    return list;
  }();
  return codes;
}

// For example, " pt_BR " becomes "pt-br", then "pt". "UA" becomes "uk", and an empty or unknown
// input becomes "en".
QString normalizeLanguageCode(QStringView text) {
  QString code = text.trimmed().toString().toLower();
  code.replace(u'_', u'-');
  code = code.section(u'-', 0, 0);
  if (code == u"ua") return QStringLiteral("uk");
  if (code == u"cz") return QStringLiteral("cs");
  if (findLanguage(code) != nullptr) return code;
  return QString::fromLatin1(kFallbackLanguageCode);
}

QString systemLanguageCode() { return normalizeLanguageCode(QLocale::system().name()); }

bool hasBuiltInWordings(QStringView normalizedCode) {
  return normalizedCode == u"uk" || normalizedCode == u"ru" || normalizedCode == u"en";
}

QString languageDisplayName(QStringView code) {
  // Never null, because normalization only returns codes found in the table, and the fallback "en"
  // is one of them.
  return QString::fromUtf16(findLanguage(normalizeLanguageCode(code))->displayName);
}

}  // namespace tessora
