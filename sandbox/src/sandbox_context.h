#pragma once

// What the services of one tessora-sandbox process share: the database, the accounts, the folders
// of the data directory and the addresses the sandbox answers on.

#include "store/account_store.h"
#include "store/database.h"

#include <QByteArray>
#include <QString>

namespace tessora::sandbox {

struct SandboxPaths {
  QString data;          // --data
  QString database;      // <data>/sandbox.sqlite
  QString outbox;        // <data>/outbox: e-mails the sandbox "sent"
  QString media;         // <data>/media: generated pictures
  QString clients;       // <data>/clients/<version>: published game client files
  QString updates;       // <data>/updates: published launcher update packages
  QString runtimeCache;  // <data>/runtime unless --runtime-cache: Java runtimes made with jlink

  static SandboxPaths under(const QString& dataDir, const QString& runtimeCache);
};

struct SandboxContext {
  Database& db;
  AccountStore& accounts;
  SandboxPaths paths;
  QString publicBase;  // "http://127.0.0.1:<port>"
  quint16 gamePort = 0;
  int allocationDelayMs = 1500;
  QByteArray updateSigningKey;  // PEM (PKCS#8) Ed25519 private key that signs launcher update offers

  QString url(const QString& path) const { return publicBase + path; }
};

// Writes one e-mail into the outbox folder as a text file and returns its path.
QString writeOutboxMail(const SandboxPaths& paths, const QString& kind, const QString& to, const QString& subject,
                        const QString& body);

}  // namespace tessora::sandbox
