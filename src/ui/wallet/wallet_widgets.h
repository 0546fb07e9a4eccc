#pragma once

// The player's VELTOS balance on the main screen: the tile at the bottom of the sidebar (wide
// layout), the pill in the narrow layout's header, and the wallet card at the top of the top-up
// page. Each draws the wallet controller's balance and follows its changes; none of them outlives
// the sign-in it shows (a controller that is gone leaves them showing nothing).

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tessora {
class SettingsController;
class WalletController;
}

namespace tessora::ui {

class BusyIndicator;

// The balance's text: "Updating..." while it loads (when `showLoading`), the formatted balance,
// or "—" when none is known.
QString balanceText(const WalletController* wallet, const QString& loadingText, bool showLoading);

// The currency symbol of VELTOS at a size.
QLabel* makeVeltosSymbol(int pixelSize, QWidget* parent);

// The sidebar's tile: the symbol (a busy circle while the balance loads), "Balance" and the balance.
// Pressing the tile reads the balance again (not while it loads); its "+" asks for the top-up screen.
class BalanceTile : public QAbstractButton {
  Q_OBJECT

 public:
  BalanceTile(WalletController& wallet, SettingsController& settings, QWidget* parent = nullptr);

  QString valueText() const;
  QPushButton* topUpButton() const { return topUp_; }
  QSize sizeHint() const override;

 signals:
  void topUpRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showState();
  void reload();

  QPointer<WalletController> wallet_;
  SettingsController& settings_;
  QLabel* symbol_;
  BusyIndicator* busy_;
  QLabel* title_;
  QLabel* value_;
  QPushButton* topUp_;
};

// The narrow header's pill: the symbol, the balance number (or "—") and a "+"; pressing it asks for
// the top-up screen.
class BalancePill : public QAbstractButton {
  Q_OBJECT

 public:
  BalancePill(WalletController& wallet, SettingsController& settings, QWidget* parent = nullptr);

  QString valueText() const;
  QSize sizeHint() const override;

 signals:
  void topUpRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showState();

  QPointer<WalletController> wallet_;
  SettingsController& settings_;
  QLabel* value_;
};

// The top-up page's card: "Your balance", the balance number (or "—") with "VELTOS", and a refresh
// button that is a busy circle while the balance loads.
class WalletCard : public QWidget {
  Q_OBJECT

 public:
  WalletCard(WalletController& wallet, SettingsController& settings, QWidget* parent = nullptr);

  QString valueText() const;
  QPushButton* refreshButton() const { return refresh_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void showState();

  QPointer<WalletController> wallet_;
  SettingsController& settings_;
  QLabel* title_;
  QLabel* value_;
  QLabel* currency_;
  QPushButton* refresh_;
  BusyIndicator* busy_;
};

}  // namespace tessora::ui
