/*
 * Tests CredentialStore against a temporary folder and an in-memory vault whose items,
 * reachability and write refusal each test sets directly. init rebuilds the folder and a fresh
 * store before every test, so each one starts with no session file and an empty vault. A test
 * writes raw JSON to the store's file path or calls save, runs the store's coroutine to completion
 * through runTask, then checks three things: the returned record, the vault's items, and the file
 * left on disk. The data-driven read cases cover clear passwords in the file, unreachable vaults
 * and malformed input.
 */
#include "services/credential_store.h"
#include "support/file_size_limit.h"
#include "support/memory_credential_vault.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

using tessora::CredentialStore;
using tessora::SavedCredentials;
using tessora::test::FileSizeLimit;
using tessora::test::MemoryCredentialVault;
using tessora::test::runTask;
using Json = nlohmann::ordered_json;

namespace {

// A failed open is recorded by QVERIFY, which returns only from this helper, so the calling test
// goes on and fails on its own checks.
void writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// A missing or unreadable file gives an empty array, so a comparison against earlier contents also
// catches a deleted file.
QByteArray readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Parsing with exceptions off turns a missing file (empty text) or invalid text into a discarded
// value instead of throwing, so callers check is_object before relying on it.
Json readJson(const QString& path) {
  const QByteArray text = readText(path);
  return Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
}

// ordered_json keeps keys in the order they were written, so comparing these lists also checks the
// key order save produces; a non-object gives an empty list.
QStringList keysOf(const Json& object) {
  QStringList keys;
  if (!object.is_object()) return keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.append(QString::fromStdString(it.key()));
  return keys;
}

// Keeps only the permission bits, so a 0600 file compares equal to mode_t(0600); a failed stat
// gives 0, which fails that comparison.
mode_t modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

using Vault = QMap<QString, QString>;

}  // namespace

class CredentialStoreTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // Shared with the store, so a test can set the vault's state before a call and inspect its items
  // and write count afterwards.
  std::shared_ptr<MemoryCredentialVault> vault_;
  std::unique_ptr<CredentialStore> store_;

  QString root() const { return dir_.path() + QStringLiteral("/Tessora"); }
  // The legacy file lives outside root() and is handed to the store as its third constructor
  // argument.
  QString legacy() const { return dir_.path() + QStringLiteral("/legacy/credentials.json"); }

 private slots:
  // Runs before every test function and every data row; removeRecursively deletes the temporary
  // folder itself, and mkpath recreates it along with root().
  void init() {
    QVERIFY(dir_.isValid());
    QDir(dir_.path()).removeRecursively();
    QVERIFY(QDir().mkpath(root()));
    vault_ = std::make_shared<MemoryCredentialVault>();
    store_ = std::make_unique<CredentialStore>(root(), vault_, legacy());
  }

  // fileKeepsPassword is whether the file still holds a "password" key after read; vaultAfter is
  // the vault's exact contents after read.
  void read_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Vault>("vaultBefore");
    QTest::addColumn<bool>("vaultReachable");
    QTest::addColumn<bool>("expectRecord");
    QTest::addColumn<QString>("expectPassword");
    QTest::addColumn<bool>("expectSession");
    QTest::addColumn<Vault>("vaultAfter");
    QTest::addColumn<bool>("fileKeepsPassword");

    // The login " neo " is trimmed to "neo" for the vault key, and the clear password is moved
    // into the vault and removed from the file.
    QTest::newRow("old form moves the password into the vault")
        << QByteArray(R"({"login":" neo ","password":"secret1"})") << Vault{} << true << true << "secret1" << false
        << Vault{{"neo", "secret1"}} << false;
    QTest::newRow("session without any password")
        << QByteArray(R"({"login":"neo","userId":"42","accessToken":"tok"})") << Vault{} << true << true << ""
        << true << Vault{} << false;
    QTest::newRow("password from the vault")
        << QByteArray(R"({"login":"neo"})") << Vault{{"neo", "fromVault"}} << true << true << "fromVault" << false
        << Vault{{"neo", "fromVault"}} << false;
    // When both exist, the vault's "fromVault" is returned and the file's "old" is dropped, while
    // the session fields survive.
    QTest::newRow("vault wins and the clear copy is dropped")
        << QByteArray(R"({"login":"neo","password":"old","userId":"1","accessToken":"t"})")
        << Vault{{"neo", "fromVault"}} << true << true << "fromVault" << true << Vault{{"neo", "fromVault"}} << false;
    // With nowhere to move it, the password stays in the file and is still returned.
    QTest::newRow("unreachable vault keeps the old password in the file")
        << QByteArray(R"({"login":"neo","password":"secret1"})") << Vault{} << false << true << "secret1" << false
        << Vault{} << true;
    // A user id of spaces counts as no session, and with no password either there is no record at
    // all.
    QTest::newRow("blank user id and no password")
        << QByteArray(R"({"login":"neo","userId":"  ","accessToken":"tok"})") << Vault{} << true << false << ""
        << false << Vault{} << false;
    QTest::newRow("not json") << QByteArray("{login:") << Vault{} << true << false << "" << false << Vault{} << false;
    QTest::newRow("list root") << QByteArray(R"([{"login":"neo","password":"p"}])") << Vault{} << true << false << ""
                               << false << Vault{} << false;
    // 100,000 nested lists must give no record rather than exhaust the stack.
    QTest::newRow("nesting thousands of levels deep")
        << QByteArray("{\"login\":\"neo\",\"x\":" + QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000) +
                      "}")
        << Vault{} << true << false << "" << false << Vault{} << false;
    // The key is "nogin", so there is no login to name a vault item; the password "old" is
    // returned but stays only in the file.
    QTest::newRow("no login: the clear password is not stored under an empty name")
        << QByteArray(R"({"nogin":"neo","password":"old","userId":"2","accessToken":"t"})") << Vault{} << true << true
        << "old" << true << Vault{} << true;
    QTest::newRow("no login but a session") << QByteArray(R"({"userId":"7","accessToken":"tok"})") << Vault{} << true
                                            << true << "" << true << Vault{} << false;
  }

  void read() {
    QFETCH(QByteArray, file);
    QFETCH(Vault, vaultBefore);
    QFETCH(bool, vaultReachable);
    QFETCH(bool, expectRecord);
    QFETCH(QString, expectPassword);
    QFETCH(bool, expectSession);
    QFETCH(Vault, vaultAfter);
    QFETCH(bool, fileKeepsPassword);

    writeText(store_->filePath(), file);
    vault_->items = vaultBefore;
    vault_->reachable = vaultReachable;

    const auto record = runTask(store_->read());
    QCOMPARE(record.has_value(), expectRecord);
    if (record) {
      QCOMPARE(record->password, expectPassword);
      QCOMPARE(record->hasSession(), expectSession);
    }
    QCOMPARE(vault_->items, vaultAfter);
    const Json after = readJson(store_->filePath());
    // Only checked when the file still parses as an object, which skips rows whose file was
    // deleted or is unreadable.
    if (after.is_object()) QCOMPARE(after.contains("password"), fileKeepsPassword);
  }

  void readTrimsFieldsAndKeepsProfile() {
    writeText(store_->filePath(),
              R"({"schemaVersion":1,"login":"  neo ","userId":" 42 ","accessToken":"tok","displayName":"Neo",)"
              R"("email":" ","updatedAt":"x"})");
    vault_->items.insert("neo", "pw");
    const auto record = runTask(store_->read());
    QVERIFY(record);
    // Login and user id come back trimmed, the blank email becomes nullopt, and the display name
    // is kept.
    QCOMPARE(*record, (SavedCredentials{"neo", "pw", QString("42"), QString("tok"), QString("Neo"), std::nullopt}));
  }

  void legacyFileIsDeletedUnread_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("withSessionFile");
    QTest::newRow("json, no current file") << QByteArray(R"({"login":"a","password":"b"})") << false;
    QTest::newRow("garbage, with current file") << QByteArray("\x01\x02 not json") << true;
  }

  // Whether the legacy file is JSON or garbage, it is deleted and its password never reaches the
  // vault; a record exists only when the current session file is present.
  void legacyFileIsDeletedUnread() {
    QFETCH(QByteArray, content);
    QFETCH(bool, withSessionFile);
    QVERIFY(QDir().mkpath(QFileInfo(legacy()).path()));
    writeText(legacy(), content);
    if (withSessionFile) writeText(store_->filePath(), R"({"login":"neo","userId":"1","accessToken":"t"})");
    const auto record = runTask(store_->read());
    QCOMPARE(record.has_value(), withSessionFile);
    QVERIFY(!QFile::exists(legacy()));
    QVERIFY(vault_->items.isEmpty());
  }

  void legacyFolderReachedThroughALinkIsLeftAlone() {
    const QString elsewhere = dir_.path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    writeText(elsewhere + QStringLiteral("/credentials.json"), "keep me");
    // The legacy folder is a symlink to another folder, and the file found through it must be left
    // byte for byte.
    QVERIFY(QFile::link(elsewhere, dir_.path() + QStringLiteral("/legacy")));
    runTask(store_->read());
    QCOMPARE(readText(elsewhere + QStringLiteral("/credentials.json")), QByteArray("keep me"));
  }

  // Besides the key order, this checks the trimmed login and user id, the blank display name left
  // out, the password only in the vault, a microsecond UTC timestamp, mode 0600, and that no
  // temporary file is left in root().
  void saveWritesTheFormatOwnerOnly() {
    runTask(store_->save(" neo ", "pw123", QString(" 42 "), QString("tok"), QString(" "), QString("n@x.io")));

    const QByteArray text = readText(store_->filePath());
    QVERIFY(text.endsWith("}\n"));
    QVERIFY(text.contains("\n  \"login\": \"neo\","));
    QVERIFY(!text.contains("pw123"));
    const Json object = readJson(store_->filePath());
    QCOMPARE(keysOf(object), (QStringList{"schemaVersion", "login", "userId", "accessToken", "email", "updatedAt"}));
    QCOMPARE(object["schemaVersion"].get<int>(), 1);
    QCOMPARE(object["userId"].get<std::string>(), std::string("42"));
    const QString updatedAt = QString::fromStdString(object["updatedAt"].get<std::string>());
    QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$)").match(updatedAt).hasMatch(),
             qPrintable(updatedAt));
    QCOMPARE(modeOf(store_->filePath()), mode_t(0600));
    QCOMPARE(QDir(root()).entryList(QDir::Files | QDir::Hidden), QStringList{"auth_session.json"});
    QCOMPARE(vault_->items, (Vault{{"neo", "pw123"}}));
  }

  // A login of spaces stops save before anything is written: no file and no vault write.
  void saveWithBlankLoginWritesNothing() {
    runTask(store_->save("   ", "pw123", QString("1"), QString("t"), std::nullopt, std::nullopt));
    QVERIFY(!QFile::exists(store_->filePath()));
    QCOMPARE(vault_->writes, 0);
  }

  // An empty password means "not known", so the vault's existing "real" is kept rather than
  // overwritten.
  void saveWithUnknownPasswordKeepsTheVaultItem() {
    vault_->items.insert("neo", "real");
    runTask(store_->save("neo", "", QString("1"), QString("t"), std::nullopt, std::nullopt));
    QCOMPARE(vault_->items, (Vault{{"neo", "real"}}));
    QCOMPARE(runTask(store_->read())->password, QString("real"));
  }

  void saveWithoutAVaultStillKeepsTheSession_data() {
    QTest::addColumn<bool>("reachable");
    QTest::newRow("no keyring") << false;
    QTest::newRow("vault refuses writes") << true;
  }

  // Both rows refuse vault writes and the first also makes the vault unreachable; either way the
  // session is still saved and the password never lands in the file.
  void saveWithoutAVaultStillKeepsTheSession() {
    QFETCH(bool, reachable);
    vault_->reachable = reachable;
    vault_->refuseWrites = true;
    runTask(store_->save("neo", "pw123", QString("1"), QString("tok"), std::nullopt, std::nullopt));
    const auto record = runTask(store_->read());
    QVERIFY(record && record->hasSession());
    QCOMPARE(record->accessToken, QString("tok"));
    QVERIFY(!readText(store_->filePath()).contains("pw123"));
  }

  // The failing save must throw to its caller and leave the earlier file exactly as it was; the
  // inner scope ends the limit before the file is read back.
  void saveFailureReachesTheCaller() {
    runTask(store_->save("neo", "pw", QString("1"), QString("t"), std::nullopt, std::nullopt));
    const QByteArray before = readText(store_->filePath());
    {
      FileSizeLimit full(16);
      QVERIFY_THROWS_EXCEPTION(std::exception, runTask(store_->save("neo", "pw", QString("2"), QString("t2"),
                                                                    std::nullopt, std::nullopt)));
    }
    QCOMPARE(readText(store_->filePath()), before);
  }

  // clearSession removes userId and accessToken, keeps the other keys in order, and leaves the
  // vault password alone, so read still gives a valid record without a session.
  void clearSessionKeepsLoginAndProfile() {
    runTask(store_->save("neo", "pw123", QString("1"), QString("tok"), QString("Neo"), QString("n@x.io")));
    runTask(store_->clearSession());
    QCOMPARE(keysOf(readJson(store_->filePath())),
             (QStringList{"schemaVersion", "login", "displayName", "email", "updatedAt"}));
    QCOMPARE(vault_->items, (Vault{{"neo", "pw123"}}));
    const auto record = runTask(store_->read());
    QVERIFY(record && record->isValid() && !record->hasSession());
  }

  // With only a login and no vault password, clearSession deletes the file rather than rewriting
  // it.
  void clearSessionWithoutARecordRemovesTheFiles() {
    writeText(store_->filePath(), R"({"login":"neo"})");
    runTask(store_->clearSession());
    QVERIFY(!QFile::exists(store_->filePath()));
  }

  // clear removes the session file and both temporary-file name forms derived from
  // auth_session.json, but leaves the settings temporary file and vault items for other logins.
  void clearForgetsEverything() {
    runTask(store_->save("neo", "pw123", QString("1"), QString("tok"), std::nullopt, std::nullopt));
    vault_->items.insert("other", "x");
    writeText(root() + "/auth_session.json.tmp", "x");              // an older launcher's interrupted write
    writeText(root() + "/auth_session.json.a1b2c3.tmp", "token");     // an interrupted write of ours
    writeText(root() + "/settings.json.a1b2c3.tmp", "not ours");
    runTask(store_->clear());
    QCOMPARE(QDir(root()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json.a1b2c3.tmp"});
    QCOMPARE(vault_->items, (Vault{{"other", "x"}}));
    QVERIFY(!runTask(store_->read()));
  }

  // An unreachable vault must not stop clear from removing the session file.
  void clearIgnoresAnUnreachableVault() {
    runTask(store_->save("neo", "pw123", QString("1"), QString("tok"), std::nullopt, std::nullopt));
    vault_->reachable = false;
    runTask(store_->clear());
    QVERIFY(!QFile::exists(store_->filePath()));
  }
};

QTEST_GUILESS_MAIN(CredentialStoreTest)
#include "test_credential_store.moc"
