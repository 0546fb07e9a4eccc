#pragma once

// The holder the screens consult for the session's current language. It keeps the raw code
// the session holds and hands out AppStrings for its normalized form; `languageChanged` fires
// only when the raw code differs from the previous one, which is when screens rebuild.

#include "l10n/app_strings.h"

#include <QtCore/QObject>
#include <QtCore/QString>

namespace tessora {

class LauncherLocalizations : public QObject {
  Q_OBJECT

 public:
  explicit LauncherLocalizations(const QString& rawLanguageCode = {}, QObject* parent = nullptr);

  const QString& rawLanguageCode() const { return _rawLanguageCode; }
  QString languageCode() const;
  AppStrings strings() const { return AppStrings(_rawLanguageCode); }

  // The strings of the holder, or English when there is none.
  static AppStrings of(const LauncherLocalizations* localizations);

  void setRawLanguageCode(const QString& rawLanguageCode);

 signals:
  void languageChanged();

 private:
  QString _rawLanguageCode;
};

}  // namespace tessora
