#pragma once

// The launcher's languages: the supported codes in menu order, their display names, and how
// any locale or stored code is reduced to one of them.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace tessora {

// The supported codes in the order of the language menu: uk, ru, en, pl, fr, de, es, tr, pt,
// sl, sk, cs, et, kk.
const QStringList& supportedLanguageCodes();

// The code every unknown or empty input falls back to.
inline constexpr char kFallbackLanguageCode[] = "en";

// Reduces a locale name or stored code to a supported code: trimmed, lower-cased, "_" read as
// "-", the part before the first "-" taken; "ua" means uk and "cz" means cs; anything else
// gives "en". Never fails.
QString normalizeLanguageCode(QStringView text);

// The normalized code of the operating system's locale (for example "uk_UA" gives "uk").
QString systemLanguageCode();

// True for the three languages whose wordings are built in (uk, ru, en).
bool hasBuiltInWordings(QStringView normalizedCode);

// The language's own name ("Čeština" for cs); an unrecognised code gives "English".
QString languageDisplayName(QStringView code);

}  // namespace tessora
