#pragma once

// The sandbox's SQLite database: one connection for the process, every statement with bound
// values. Other tessora-sandbox processes (publish-update) may write to the same file.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>

namespace tessora::sandbox {

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (creating when needed) the file and its tables; false with a message on failure.
  bool open(const QString& path, QString* error);

  // Runs a statement with bound values; throws std::runtime_error when it fails.
  QSqlQuery exec(const QString& sql, const QVariantList& values = {});
  // The first column of the first row, or nullopt when there is no row.
  std::optional<QVariant> scalar(const QString& sql, const QVariantList& values = {});
  // Runs the work in one transaction; rolls back and rethrows when it throws.
  void transaction(const std::function<void()>& work);

  QString meta(const QString& key) const;
  void setMeta(const QString& key, const QString& value);

 private:
  QString connectionName_;
  QSqlDatabase db_;
};

}  // namespace tessora::sandbox
