/*
 * Resolves each launcher text for one bound language and fills the texts that take values. `text`
 * is the core: it picks a built-in wording, then tries the translation catalogs, and `fill` passes
 * the result through `interpolateLauncherTemplate`. The plain accessors come from the key list and
 * call `text`, and the valued accessors call `fill` with named values. Each AppStrings holds only
 * a code and a pointer to shared, read-only tables, so copying one is cheap.
 */
#include "l10n/app_strings.h"

#include "l10n/language_codes.h"
#include "l10n/localization_tables.h"

#include "tessora/build_config.h"

#include <type_traits>

namespace tessora {

// Every template and composed key of the list has its hand-written accessor.
#define TESSORA_TEMPLATE(key) \
  static_assert(std::is_member_function_pointer_v<decltype(&AppStrings::key)>, #key);
#define TESSORA_COMPOSED(key) \
  static_assert(std::is_member_function_pointer_v<decltype(&AppStrings::key)>, #key);
#include "l10n/app_string_keys.def"

namespace {

// The English built-in wording is used twice: as the last fallback and as the lookup key into the
// phrase catalogs.
const QString kEnglish = QStringLiteral("en");

// A qint64 held in the QVariant comes out as its decimal digits, so 4096 gives "4096". An invalid
// or null variant gives empty text.
QString valueText(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  return value.toString();
}

std::pair<QString, QVariant> named(const char16_t* name, const QVariant& value) {
  return {QString::fromUtf16(name), value};
}

// Gives a null QString when the language has no map or the map has no entry. Callers test `isNull`
// to tell a miss from a hit.
QString lookup(const QHash<QString, PhraseMap>& catalog, const QString& code, const QString& from) {
  const auto language = catalog.constFind(code);
  if (language == catalog.constEnd()) return {};
  return language->value(from);
}

}  // namespace

// Names are replaced one after another over the growing result. For "{count} members" with count
// 3, the result is "3 members".
QString interpolateLauncherTemplate(const QString& text, const TemplateValues& values) {
  QString result = text;
  for (const auto& [name, value] : values) {
    result.replace(u'{' + name + u'}', valueText(value));
  }
  return result;
}

// Delegates to the other constructor. `compiledInFor` hands back tables that are kept for the life
// of the program, so the stored pointer never dangles.
AppStrings::AppStrings(QStringView languageCode)
    : AppStrings(languageCode, LocalizationTables::compiledInFor(normalizeLanguageCode(languageCode))) {}

// Only the address of `tables` is kept, and nothing is copied.
AppStrings::AppStrings(QStringView languageCode, const LocalizationTables& tables)
    : _languageCode(normalizeLanguageCode(languageCode)), _tables(&tables) {}

QString AppStrings::text(AppStringKey key) const {
  // This is fetched first even for other languages, because the phrase catalogs are keyed by the
  // English wording.
  QString english = _tables->builtInWording(kEnglish, key);
  // With no English wording, the key's own name becomes both the fallback text and the phrase
  // lookup key.
  if (english.isNull()) english = appStringKeyName(key);
  QString builtIn = english;
  // Only uk and ru swap in their own built-in wording. Every other code keeps the English one as
  // its fallback.
  if (_languageCode == u"uk" || _languageCode == u"ru") {
    const QString own = _tables->builtInWording(_languageCode, key);
    if (!own.isNull()) builtIn = own;
  }

  QString translated;
  // The invite prompt is keyed by language alone, with no inner map.
  if (key == AppStringKey::friendInvitePrompt) {
    translated = _tables->friendInvitePromptCatalog.value(_languageCode);
  } else if (isTemplateKind(appStringKind(key))) {
    translated = lookup(_tables->templateCatalog, _languageCode, appStringKeyName(key));
  } else {
    // The second phrase catalog is consulted only on a miss in the first, so the first catalog
    // wins when both have an entry.
    translated = lookup(_tables->phraseCatalog, _languageCode, english);
    if (translated.isNull()) translated = lookup(_tables->secondPhraseCatalog, _languageCode, english);
  }
  return translated.isNull() ? builtIn : translated;
}

// For a template key, `text` returns the unfilled template in the chosen language, which is then
// interpolated.
QString AppStrings::fill(AppStringKey key, const TemplateValues& values) const {
  return interpolateLauncherTemplate(text(key), values);
}

// Expands to one accessor per plain key in the list, each just calling `text` with its key.
#define TESSORA_TEXT(key) \
  QString AppStrings::key() const { return text(AppStringKey::key); }
#include "l10n/app_string_keys.def"

QString AppStrings::friendInvitePrompt(const QString& login) const {
  return fill(AppStringKey::friendInvitePrompt, {named(u"login", login)});
}

QString AppStrings::gameAlreadyRunning(const QString& title) const {
  return fill(AppStringKey::gameAlreadyRunning, {named(u"title", title)});
}

QString AppStrings::latestVersion(const QString& version) const {
  return fill(AppStringKey::latestVersion, {named(u"version", version)});
}

// The same template is used for every count, with no plural choice made here.
QString AppStrings::memberCount(qint64 count) const {
  return fill(AppStringKey::memberCount, {named(u"count", count)});
}

QString AppStrings::moderationChangeCount(qint64 count) const {
  return fill(AppStringKey::moderationChangeCount, {named(u"count", count)});
}

QString AppStrings::moderationPendingCount(qint64 count) const {
  return fill(AppStringKey::moderationPendingCount, {named(u"count", count)});
}

// The template must use the placeholders {version} and {url}.
QString AppStrings::launcherUpdateByHand(const QString& version, const QString& url) const {
  return fill(AppStringKey::launcherUpdateByHand, {named(u"version", version), named(u"url", url)});
}

QString AppStrings::onlinePlayersCount(qint64 count) const {
  return fill(AppStringKey::onlinePlayersCount, {named(u"count", count)});
}

QString AppStrings::outdatedGameCoreMessage(const QString& current, const QString& latest) const {
  return fill(AppStringKey::outdatedGameCoreMessage,
              {named(u"current", current), named(u"latest", latest)});
}

QString AppStrings::replyTo(const QString& login) const {
  return fill(AppStringKey::replyTo, {named(u"login", login)});
}

QString AppStrings::runningGameBannerTitle(const QString& title) const {
  return fill(AppStringKey::runningGameBannerTitle, {named(u"title", title)});
}

QString AppStrings::selectedFriends(qint64 count) const {
  return fill(AppStringKey::selectedFriends, {named(u"count", count)});
}

QString AppStrings::serverNumber(const QString& id) const {
  return fill(AppStringKey::serverNumber, {named(u"id", id)});
}

// `slotCount` fills the placeholder named "slots", not "slotCount".
QString AppStrings::serverOnline(qint64 online, qint64 slotCount) const {
  return fill(AppStringKey::serverOnline,
              {named(u"online", online), named(u"slots", slotCount)});
}

QString AppStrings::statusLine(const QString& status) const {
  return fill(AppStringKey::statusLine, {named(u"status", status)});
}

QString AppStrings::validationPasswordShort(qint64 chars) const {
  return fill(AppStringKey::validationPasswordShort, {named(u"chars", chars)});
}

// Two templates are filled in turn. For example, with totalMb 16384 the device-total template gets
// "16384" for {totalMb}, and that whole text then replaces {total} in the outer template. Without
// a total, {total} becomes empty text.
QString AppStrings::memoryAutoDescription(qint64 selectedMb, qint64 maxMb,
                                          std::optional<qint64> totalMb) const {
  const QString total =
      totalMb ? fill(AppStringKey::memoryDeviceTotal, {named(u"totalMb", *totalMb)}) : QString();
  return fill(AppStringKey::memoryAutoDescription, {named(u"selectedMb", selectedMb),
                                                    named(u"maxMb", maxMb),
                                                    named(u"total", total)});
}

QString AppStrings::playingGame(const QString& title) const {
  return fill(AppStringKey::playingGame, {named(u"title", title)});
}

// The support address comes from the build configuration as UTF-8 and is never translated.
QString AppStrings::connectionUnavailableMessage() const {
  return connectionUnavailableBody() + u"\n\n" + connectionUnavailableAdvice() + u"\n\n" +
         QString::fromUtf8(build::kSupportUrl);
}

QString AppStrings::welcomeReturningSubtitle(const QString& login) const {
  // Only a truly empty login picks the "Empty" key. A login of spaces still goes through the
  // saved-login template.
  if (login.isEmpty()) return text(AppStringKey::welcomeReturningSubtitleEmpty);
  return fill(AppStringKey::welcomeReturningSubtitleSaved, {named(u"login", login)});
}

QString AppStrings::gameFailureDetails(const QString& action, const QString& exitCode,
                                       const QString& logPath, const QString& reason) const {
  // The reason comes first even though `action` is the first parameter.
  QString report = text(AppStringKey::gameFailureCauseHeading) + u'\n' + reason + u"\n\n" +
                   text(AppStringKey::gameFailureActionHeading) + u'\n' + action;
  QStringList details;
  // Labels are joined to the values with no separator, so each label's wording must end with its
  // own. With exitCode "1" and a blank logPath, only the exit-code line appears.
  if (!exitCode.trimmed().isEmpty()) details.append(text(AppStringKey::gameFailureExitCodeLabel) + exitCode);
  if (!logPath.trimmed().isEmpty()) details.append(text(AppStringKey::gameFailureLogLabel) + logPath);
  // The technical heading is written only when at least one detail survived the blank test.
  if (!details.isEmpty()) {
    report += u"\n\n" + text(AppStringKey::gameFailureTechnicalHeading) + u'\n' + details.join(u'\n');
  }
  return report;
}

// Indices follow the declared order of the status enum. Anything outside 0 to 6 gives a null
// QString.
QString AppStrings::downloadStatus(int statusIndex) const {
  switch (statusIndex) {
    case 0: return queued();
    case 1: return downloading();
    case 2: return text(AppStringKey::downloadStatusPaused);
    case 3: return verifying();
    case 4: return complete();
    case 5: return failed();
    case 6: return cancelled();
    default: return {};
  }
}

QString AppStrings::gameStatus(int statusIndex) const {
  switch (statusIndex) {
    case 0: return ready();
    case 1: return text(AppStringKey::gameStatusUpdate);
    case 2: return text(AppStringKey::gameStatusInstalling);
    case 3: return text(AppStringKey::gameStatusUnavailable);
    default: return {};
  }
}

// The codes 4 to 9, negative codes and anything above 10 all fall to the "Other" wording.
QString AppStrings::gameVersionStatus(int code) const {
  switch (code) {
    case 0: return text(AppStringKey::gameVersionStatusDraft);
    case 1: return text(AppStringKey::gameVersionStatusInReview);
    case 2: return text(AppStringKey::gameVersionStatusAccepted);
    case 3: return text(AppStringKey::gameVersionStatusRejected);
    case 10: return text(AppStringKey::gameVersionStatusMain);
    default: return text(AppStringKey::gameVersionStatusOther);
  }
}

// The comparison is exact and case-sensitive, so "Flat" gets the default name.
QString AppStrings::worldTypeName(const QString& type) const {
  if (type == u"flat") return text(AppStringKey::worldTypeNameFlat);
  if (type == u"largeBiomes") return text(AppStringKey::worldTypeNameLargeBiomes);
  if (type == u"amplified") return text(AppStringKey::worldTypeNameAmplified);
  return text(AppStringKey::worldTypeNameDefault);
}

QString AppStrings::worldTypeDescription(const QString& type) const {
  if (type == u"flat") return text(AppStringKey::worldTypeDescriptionFlat);
  if (type == u"largeBiomes") return text(AppStringKey::worldTypeDescriptionLargeBiomes);
  if (type == u"amplified") return text(AppStringKey::worldTypeDescriptionAmplified);
  return text(AppStringKey::worldTypeDescriptionDefault);
}

// Ignores the bound language and always gives the language's native name.
QString AppStrings::languageName(const QString& code) const { return languageDisplayName(code); }

}  // namespace tessora
