/*
 * Builds the fixed layout of files and folders under the data folder, and writes each outgoing
 * e-mail as a text file in the outbox instead of sending it.
 */
#include "sandbox_context.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace tessora::sandbox {

SandboxPaths SandboxPaths::under(const QString& dataDir, const QString& runtimeCache) {
  SandboxPaths p;
  p.data = QDir(dataDir).absolutePath();
  p.database = p.data + QStringLiteral("/sandbox.sqlite");
  p.outbox = p.data + QStringLiteral("/outbox");
  p.media = p.data + QStringLiteral("/media");
  p.clients = p.data + QStringLiteral("/clients");
  p.updates = p.data + QStringLiteral("/updates");
  // With no cache given, the runtime lives in <data>/runtime; a given cache folder is made
  // absolute, so several data folders can point at one cache.
  p.runtimeCache = runtimeCache.isEmpty() ? p.data + QStringLiteral("/runtime") : QDir(runtimeCache).absolutePath();
  return p;
}

QString writeOutboxMail(const SandboxPaths& paths, const QString& kind, const QString& to, const QString& subject,
                        const QString& body) {
  QDir().mkpath(paths.outbox);
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
  QString recipient = to;
  recipient.replace(unsafe, QStringLiteral("_"));
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The name is the UTC time to milliseconds, the kind and at most 64 characters of the cleaned
  // recipient, for example "<time>-verify-a_b_x.org.txt".
  const QString name = now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + QLatin1Char('-') + kind +
                       QLatin1Char('-') + recipient.left(64) + QStringLiteral(".txt");
  const QString path = paths.outbox + QLatin1Char('/') + name;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  const QString text = QStringLiteral("From: Tessora <no-reply@tessora.sandbox>\nTo: ") + to +
                       QStringLiteral("\nDate: ") + now.toString(Qt::ISODate) + QStringLiteral("\nSubject: ") +
                       subject + QStringLiteral("\n\n") + body + QLatin1Char('\n');
  file.write(text.toUtf8());
  // Returns the path when the file was committed, or an empty string when it could not be opened
  // or written.
  return file.commit() ? path : QString();
}

}  // namespace tessora::sandbox
