/*
 * Holds the raw language code and builds fresh AppStrings on demand, signalling when the code is
 * replaced.
 */
#include "l10n/launcher_localizations.h"

#include "l10n/language_codes.h"

namespace tessora {

LauncherLocalizations::LauncherLocalizations(const QString& rawLanguageCode, QObject* parent)
    : QObject(parent), _rawLanguageCode(rawLanguageCode) {}

// Normalized again on each call.
QString LauncherLocalizations::languageCode() const { return normalizeLanguageCode(_rawLanguageCode); }

AppStrings LauncherLocalizations::of(const LauncherLocalizations* localizations) {
  return localizations != nullptr ? localizations->strings() : AppStrings();
}

void LauncherLocalizations::setRawLanguageCode(const QString& rawLanguageCode) {
  // The comparison uses raw codes, so "uk_UA" to "uk" still emits the signal.
  if (rawLanguageCode == _rawLanguageCode) return;
  _rawLanguageCode = rawLanguageCode;
  emit languageChanged();
}

}  // namespace tessora
