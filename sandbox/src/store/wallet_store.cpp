#include "store/wallet_store.h"

#include <QDateTime>
#include <QSqlQuery>

namespace tessora::sandbox {

namespace {

struct SeedPackage {
  const char* id;
  const char* title;  // "" : none
  qint64 veltos;
  qint64 priceCents;
  bool available;
};

// A small offer in US dollars; the seasonal bundle is listed but not on sale, as the real service
// sometimes does.
const SeedPackage kPackages[] = {
    {"veltos-50", "", 50, 99, true},
    {"veltos-120", "", 120, 199, true},
    {"veltos-300", "", 300, 449, true},
    {"veltos-650", "Popular pack", 650, 899, true},
    {"veltos-1400", "", 1400, 1799, true},
    {"veltos-3000", "Creator chest", 3000, 3499, true},
    {"veltos-winter", "Winter bundle", 800, 999, false},
};

struct SeedBalance {
  const char* userId;
  qint64 veltos;
};

const SeedBalance kBalances[] = {{"1001", 120}, {"1002", 2500}, {"1003", 40}};

TopUpPackageRecord packageOf(const QSqlQuery& q) {
  TopUpPackageRecord p;
  p.id = q.value(0).toString();
  p.title = q.value(1).toString();
  p.veltosAmount = q.value(2).toLongLong();
  p.priceMinor = q.value(3).toLongLong();
  p.moneyCurrency = q.value(4).toString();
  p.available = q.value(5).toBool();
  p.appleProductId = q.value(6).toString();
  p.googleProductId = q.value(7).toString();
  return p;
}

const char* const kPackageColumns =
    "id, title, veltos_amount, price_minor, money_currency, available, apple_product_id, google_product_id";

}  // namespace

QList<TopUpPackageRecord> WalletStore::packages() {
  QList<TopUpPackageRecord> list;
  QSqlQuery q = db_.exec(QStringLiteral("SELECT %1 FROM topup_packages ORDER BY position").arg(QLatin1String(kPackageColumns)));
  while (q.next()) list.append(packageOf(q));
  return list;
}

std::optional<TopUpPackageRecord> WalletStore::package(const QString& id) {
  QSqlQuery q = db_.exec(QStringLiteral("SELECT %1 FROM topup_packages WHERE id = ?").arg(QLatin1String(kPackageColumns)), {id});
  if (!q.next()) return std::nullopt;
  return packageOf(q);
}

qint64 WalletStore::balance(const QString& userId) {
  const auto value = db_.scalar(QStringLiteral("SELECT balance FROM wallets WHERE user_id = ?"), {userId});
  return value ? value->toLongLong() : 0;
}

std::optional<CompletedPurchase> WalletStore::completePurchase(const QString& userId, const QString& packageId) {
  const auto offered = package(packageId);
  if (!offered || !offered->available) return std::nullopt;
  CompletedPurchase done{*offered, 0};
  db_.transaction([&] {
    db_.exec(QStringLiteral("INSERT INTO wallets (user_id, balance) VALUES (?, ?)"
                            " ON CONFLICT(user_id) DO UPDATE SET balance = balance + excluded.balance"),
             {userId, offered->veltosAmount});
    db_.exec(QStringLiteral("INSERT INTO wallet_purchases (user_id, package_id, veltos, price_minor, money_currency, created_at)"
                            " VALUES (?, ?, ?, ?, ?, ?)"),
             {userId, offered->id, offered->veltosAmount, offered->priceMinor, offered->moneyCurrency,
              QDateTime::currentMSecsSinceEpoch()});
    done.balance = balance(userId);
  });
  return done;
}

int WalletStore::purchaseCount(const QString& userId) {
  return db_.scalar(QStringLiteral("SELECT COUNT(*) FROM wallet_purchases WHERE user_id = ?"), {userId})->toInt();
}

void seedWalletsIfEmpty(Database& db) {
  if (db.meta(QStringLiteral("wallets_seeded")) == QStringLiteral("1")) return;
  db.transaction([&] {
    int position = 0;
    for (const SeedPackage& p : kPackages) {
      const QString id = QString::fromLatin1(p.id);
      const QString product = QStringLiteral("com.tessora.") + QString(id).replace(QLatin1Char('-'), QLatin1Char('.'));
      db.exec(QStringLiteral("INSERT OR IGNORE INTO topup_packages (id, title, veltos_amount, price_minor, money_currency,"
                             " available, apple_product_id, google_product_id, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {id, QString::fromUtf8(p.title), p.veltos, p.priceCents, QStringLiteral("USD"), p.available, product,
               product, position++});
    }
    for (const SeedBalance& b : kBalances) {
      // Only accounts that exist get a wallet (the accounts are seeded first).
      db.exec(QStringLiteral("INSERT OR IGNORE INTO wallets (user_id, balance) SELECT id, ? FROM users WHERE id = ?"),
              {b.veltos, QString::fromLatin1(b.userId)});
    }
    db.setMeta(QStringLiteral("wallets_seeded"), QStringLiteral("1"));
  });
}

}  // namespace tessora::sandbox
