// Every answer is checked after its await: one that arrives after the session ended finds the
// controller gone and changes nothing, so a balance can never reach the next user's screen.

#include "state/wallet_controller.h"

#include "state/account.h"
#include "state/settings_controller.h"
#include "state/state_services.h"
#include "state/user_session.h"

#include "services/payments_api.h"
#include "services/startup_diagnostics.h"
#include "services/tessora_web_config.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>

#include <exception>
#include <memory>

namespace tessora {

WalletController::WalletController(UserSession& session, QObject* parent) : QObject(parent), session_(session) {}

Account& WalletController::account() const { return session_.account(); }

std::optional<QString> WalletController::topUpPackagesError() const {
  if (!topUpPackagesProblem_) return std::nullopt;
  const AppStrings strings = account().strings();
  return *topUpPackagesProblem_ == TopUpPackagesProblem::offline ? strings.topUpPackagesOffline()
                                                                 : strings.topUpPackagesServiceDown();
}

// --- Balance -------------------------------------------------------------------------------------

QCoro::Task<void> WalletController::_loadWalletBalance() {
  // A disposed account starts no request, so neither the counter nor the loading flag moves.
  if (account().isDisposed()) co_return;
  QPointer<WalletController> self(this);
  auto services = account().services();
  // Copied before the await, so the request is made for the user signed in when it began.
  const LauncherUser user = session_.user();
  // Counts overlapping refreshes: with two under way, the first answer drops the count to 1 and
  // the flag stays set; only the second brings it to 0 and clears it.
  ++balanceLoads_;
  isLoadingWalletBalance_ = true;
  emit balanceChanged();

  std::optional<LauncherWalletBalance> received;
  try {
    received = co_await services->payments.fetchBalance(user);
  } catch (...) {
    // A failed request leaves received empty, so the previous balance stays in place below.
    StartupDiagnostics::recordError(QStringLiteral("Wallet balance request failed"), std::current_exception());
  }
  // Signed out meanwhile: the answer belonged to a session that is gone.
  if (!self) co_return;
  if (received) walletBalance_ = std::move(received);
  isLoadingWalletBalance_ = --balanceLoads_ > 0;
  // Always said, success or not: the balance tile leaves "Updating..." here.
  emit balanceChanged();
}

QCoro::Task<void> WalletController::refreshWalletBalance() { co_await _loadWalletBalance(); }

// --- Packages ------------------------------------------------------------------------------------

QCoro::Task<QList<LauncherTopUpPackage>> WalletController::loadTopUpPackages() {
  // Returned as copies: QCoro 0.8 moves from a non-const lvalue given to co_return, which would
  // empty the cache.
  const QList<LauncherTopUpPackage> cached = topUpPackages_;
  // A non-empty cache returns at once; an empty list, including one that loaded empty, asks again
  // on the next call.
  if (!cached.isEmpty()) co_return cached;
  QPointer<WalletController> self(this);
  // A request already running is joined by awaiting its future rather than starting a second one.
  if (packagesLoad_) {
    const QFuture<void> running = *packagesLoad_;
    co_await running;
  } else {
    co_await _requestTopUpPackages();
  }
  // If the controller was destroyed during the wait, an empty list is returned instead of reading
  // its members.
  if (!self) co_return QList<LauncherTopUpPackage>();
  const QList<LauncherTopUpPackage> loaded = topUpPackages_;
  co_return loaded;
}

QCoro::Task<void> WalletController::_requestTopUpPackages() {
  QPointer<WalletController> self(this);
  auto services = account().services();
  // Callers that arrive while the request runs wait for this one.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  // Setting the future makes isLoadingTopUpPackages true before the signal below announces it.
  packagesLoad_ = promise->future();
  emit topUpPackagesChanged();

  std::optional<QList<LauncherTopUpPackage>> received;
  std::optional<TopUpPackagesProblem> problem;
  try {
    received = co_await services->payments.fetchTopUpPackages();
  } catch (const PaymentsApiException& e) {
    // A network failure maps to offline; any other payments error, and any other exception below,
    // maps to serviceDown.
    problem = e.failure() == PaymentsFailure::network ? TopUpPackagesProblem::offline : TopUpPackagesProblem::serviceDown;
    StartupDiagnostics::recordError(QStringLiteral("Top-up packages request failed"), std::current_exception());
  } catch (...) {
    problem = TopUpPackagesProblem::serviceDown;
    StartupDiagnostics::recordError(QStringLiteral("Top-up packages request failed"), std::current_exception());
  }
  if (self) {
    if (received) topUpPackages_ = std::move(*received);
    // Overwritten on success too, so a good load clears an earlier problem, while a failure keeps
    // the old list.
    topUpPackagesProblem_ = problem;
    packagesLoad_.reset();
  }
  // Finished outside the self check, so callers joined through the future are released even when
  // the controller is gone.
  promise->finish();
  if (self) emit topUpPackagesChanged();
}

// --- Checkout ------------------------------------------------------------------------------------

QUrl WalletController::topUpCheckoutUri(const LauncherTopUpPackage& package) const {
  // The address depends only on the interface language and the package id.
  return TessoraWebConfig::standard().balanceUri(account().settings().language(), package.id());
}

std::optional<QString> WalletController::storePriceFor(const LauncherTopUpPackage& package) const {
  const std::optional<QString> productId = package.productIdForPlatform();
  // A package with no product id for this platform has no store price.
  if (!productId) return std::nullopt;
  const auto found = storePrices_.constFind(*productId);
  // A product id missing from the price map also yields none.
  if (found == storePrices_.cend()) return std::nullopt;
  return *found;
}

// value_or falls back to the package's formattedPrice whenever storePriceFor returns none.
QString packagePriceLabel(const WalletController& wallet, const LauncherTopUpPackage& package) {
  return wallet.storePriceFor(package).value_or(package.formattedPrice());
}

}  // namespace tessora
