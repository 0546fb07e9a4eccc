#pragma once

// The two questions Play may ask: which version to play (for those who may choose one) and, when a
// game server needs a new world, which world type to make. Each dialog is shown as a sheet over its
// parent's window and awaited; closing or cancelling it yields nothing.

#include "l10n/app_strings.h"
#include "models/catalog_records.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class QRadioButton;

namespace tessora {
class CatalogController;
}

namespace tessora::ui {

// --- Version picker -----------------------------------------------------------------------------

// The picker's versions sorted newest first and split: the production version is the first one
// marked production or of the status Main; the DEV versions are all the others in that order. The
// core is outdated when the newest DEV version's core is older than the latest core.
struct VersionPickerSections {
  std::optional<LauncherGameVersion> production;
  QList<LauncherGameVersion> development;
  bool coreOutdated = false;
  QString currentCore;  // the newest DEV version's core, "—" when it has none
  QString latestCore;
};
VersionPickerSections versionPickerSections(const GameVersionPickerData& data);

// Day.month.year, two-digit day and month, in local time.
QString formatCatalogDate(const QDateTime& moment);

class GameVersionDialog : public QDialog {
  Q_OBJECT

 public:
  GameVersionDialog(const AppStrings& strings, const GameVersionPickerData& data, std::function<void()> openVersions,
                    QWidget* parent = nullptr);

  const std::optional<LauncherGameVersion>& chosenVersion() const { return chosen_; }
  // The cards in the order shown (the production card first, when there is one).
  QList<QWidget*> versionCards() const { return cards_; }
  void choose(const LauncherGameVersion& version);

 private:
  QWidget* makeCard(const AppStrings& strings, const LauncherGameVersion& version, bool production);

  std::optional<LauncherGameVersion> chosen_;
  QList<QWidget*> cards_;
};

// Hands an address to the browser; false when it could not.
using UrlOpener = std::function<bool(const QUrl&)>;
UrlOpener systemUrlOpener();

struct PlayDialogHooks {
  UrlOpener openUrl;                                   // none: the system's browser
  std::function<void(const QString& text)> showMessage;  // short messages of the page
};

// Loads the picker data (the game counts as launching meanwhile) and asks for a version; nothing
// when the load fails (its text is shown), the game has no versions, or the dialog is closed.
QCoro::Task<std::optional<LauncherGameVersion>> showGameVersionDialog(QWidget* parent, CatalogController& catalog,
                                                                      AppStrings strings, LauncherGame game,
                                                                      PlayDialogHooks hooks);

// --- World type ----------------------------------------------------------------------------------

// The allowed types that are "default" or "flat", each once, in the given order; both when none is.
QStringList offeredWorldTypes(const QStringList& allowedWorldTypes);

class WorldTypeDialog : public QDialog {
  Q_OBJECT

 public:
  WorldTypeDialog(const AppStrings& strings, const QStringList& allowedWorldTypes, QWidget* parent = nullptr);

  const QStringList& offeredTypes() const { return offered_; }
  QString selectedType() const;
  void selectType(const QString& type);

 private:
  QStringList offered_;
  QList<QRadioButton*> radios_;
};

QCoro::Task<std::optional<QString>> showWorldTypeDialog(QWidget* parent, AppStrings strings,
                                                        QStringList allowedWorldTypes);

// Waits until the dialog is finished or gone.
QCoro::Task<void> untilDialogClosed(QDialog* dialog);

}  // namespace tessora::ui
