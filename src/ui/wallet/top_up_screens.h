#pragma once

// The top-up screens: a dialog on wide windows, a page of its own on narrow ones. Both list the
// packages of the payments service, recommend one, and on "Continue" hand the website's checkout
// page for the chosen package to the system's browser; the purchase happens there. The balance is
// not read again by itself afterwards: the player refreshes it on the balance tile or wallet card.

#include "models/wallet_records.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tessora {
class SettingsController;
class WalletController;
}

namespace tessora::ui {

class BusyIndicator;
class PageStack;
class WalletCard;

// The dialog's recommendation: by amount, smallest first, the first package of at least 20 VELTOS;
// when none has that many, the largest. None without packages.
std::optional<QString> dialogRecommendedPackageId(const QList<LauncherTopUpPackage>& packages);
// The page's recommendation: by amount, smallest first, the one in the middle (count / 2, rounded
// down, counted from 0). None without packages.
std::optional<QString> pageRecommendedPackageId(const QList<LauncherTopUpPackage>& packages);

// What both screens need from around them.
struct TopUpHooks {
  // Hands an address to the system; false when it could not be opened.
  std::function<bool(const QUrl&)> openUrl;
};

// The package list's state shared by both screens: the packages as the controller has them, the
// recommended and the selected package, and the "opening" flag while the checkout address goes to
// the browser.
class TopUpChoice {
 public:
  using Recommendation = std::optional<QString> (*)(const QList<LauncherTopUpPackage>&);
  explicit TopUpChoice(Recommendation recommend) : recommend_(recommend) {}

  // Takes the controller's list; the first non-empty list selects the recommended package.
  void take(const QList<LauncherTopUpPackage>& packages);
  void select(const QString& packageId);
  const QList<LauncherTopUpPackage>& packages() const { return packages_; }
  const std::optional<QString>& recommendedId() const { return recommended_; }
  const std::optional<QString>& selectedId() const { return selected_; }
  std::optional<LauncherTopUpPackage> selectedPackage() const;

  bool isOpening() const { return opening_; }

  enum class Outcome { nothing, opened, failed };
  struct Checkout {
    Outcome outcome = Outcome::nothing;
    QString failureText;  // "Unable to open <address>"
  };
  // Hands the selected package's checkout address to the browser; nothing while one is being handed
  // over or with nothing selected. `changed` is called when the "opening" flag is set and cleared.
  Checkout openCheckout(WalletController& wallet, const TopUpHooks& hooks, const std::function<void()>& changed);

 private:
  Recommendation recommend_;
  QList<LauncherTopUpPackage> packages_;
  std::optional<QString> recommended_;
  std::optional<QString> selected_;
  bool opening_ = false;
};

// One package in the dialog: the symbol and amount, "For you" on the recommended one, and the price
// in a box that is highlighted while the package is selected.
class TopUpPackageRow : public QAbstractButton {
  Q_OBJECT

 public:
  TopUpPackageRow(const LauncherTopUpPackage& package, const QString& price, bool recommended, const QString& chipText,
                  QWidget* parent = nullptr);

  const QString& packageId() const { return packageId_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  // The price box: 158 wide in windows at least 500 wide, else 112.
  void setPriceBoxWidth(int width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString packageId_;
  QLabel* price_;
  bool selected_ = false;
};

// One package on the page: a card with the symbol, the amount and the price box (orange while
// selected, with a thicker edge); the recommended card carries "FOR YOU" at its top-right corner.
class TopUpPackageCard : public QAbstractButton {
  Q_OBJECT

 public:
  TopUpPackageCard(const LauncherTopUpPackage& package, const QString& price, bool recommended, const QString& badgeText,
                   QWidget* parent = nullptr);

  const QString& packageId() const { return packageId_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString packageId_;
  QLabel* price_;
  QLabel* badge_ = nullptr;
  bool selected_ = false;
};

class TopUpDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 620;
  static constexpr int kWidePriceBoxFrom = 500;

  // `windowSize`: the launcher window's size (the dialog is at most its height minus 32 high).
  TopUpDialog(WalletController& wallet, SettingsController& settings, TopUpHooks hooks, QSize windowSize,
              QWidget* parent = nullptr);

  const TopUpChoice& choice() const { return choice_; }
  QList<TopUpPackageRow*> rows() const { return rows_; }
  QPushButton* continueButton() const { return continue_; }
  // "Continue": the checkout of the selected package in the browser; the dialog closes when it opened.
  void continueToCheckout();

 private:
  void showPackages();
  void showButtons();

  QPointer<WalletController> wallet_;
  SettingsController& settings_;
  TopUpHooks hooks_;
  TopUpChoice choice_{&dialogRecommendedPackageId};
  int priceBoxWidth_;
  QStackedWidget* states_;
  QScrollArea* scroll_;
  QLabel* empty_;
  QVBoxLayout* list_;
  QList<TopUpPackageRow*> rows_;
  QPushButton* continue_;
  BusyIndicator* opening_;
};

class TopUpPage : public QWidget {
  Q_OBJECT

 public:
  TopUpPage(WalletController& wallet, SettingsController& settings, TopUpHooks hooks, QWidget* parent = nullptr);

  const TopUpChoice& choice() const { return choice_; }
  QList<TopUpPackageCard*> cards() const { return cards_; }
  WalletCard* walletCard() const { return walletCard_; }
  QPushButton* continueButton() const { return continue_; }
  void continueToCheckout();
  // Asks for the packages again (the cached list answers at once when there is one).
  void reload();
  void emailSupport();
  void openPurchaseRules();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showPackages();
  void showButtons();
  void showMessage(const QString& text);

  QPointer<WalletController> wallet_;
  SettingsController& settings_;
  TopUpHooks hooks_;
  TopUpChoice choice_{&pageRecommendedPackageId};
  QScrollArea* scroll_;
  WalletCard* walletCard_;
  QLabel* chooseTitle_;
  QStackedWidget* states_;
  QLabel* problem_;
  QPushButton* retry_;
  QGridLayout* grid_;
  QList<TopUpPackageCard*> cards_;
  QLabel* secureText_;
  QPushButton* rules_;
  QWidget* bottomBar_;
  QPushButton* continue_;
  BusyIndicator* opening_;
};

// A new e-mail to the support address about a VELTOS purchase.
QUrl veltosSupportMailUri();

// Opens the top-up screen: the dialog over `parent` when `wide`, else the page pushed onto `pages`.
// The dialog deletes itself when closed.
void showVeltoTopUpModal(bool wide, QWidget* parent, PageStack* pages, WalletController& wallet,
                         SettingsController& settings, TopUpHooks hooks);

}  // namespace tessora::ui
