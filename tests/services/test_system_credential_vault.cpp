#include "services/credential_vault.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QtTest/QTest>

using tessora::CredentialVaultError;
using tessora::test::runTask;

// The platform vault on a machine without a keyring (no session bus): reads are empty, writes fail,
// and nothing waits for long.
class SystemCredentialVaultTest : public QObject {
  Q_OBJECT

 private slots:
  void behavesAsAnEmptyVaultWithoutAKeyring() {
    auto vault = tessora::makeSystemCredentialVault(QStringLiteral("Tessora Launcher tests"),
                                                    std::chrono::seconds(10));
    QCOMPARE(runTask(vault->readPassword(QStringLiteral("neo"))), std::optional<QString>());
    QVERIFY_THROWS_EXCEPTION(CredentialVaultError,
                             runTask(vault->writePassword(QStringLiteral("neo"), QStringLiteral("pw"))));
  }
};

int main(int argc, char** argv) {
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessora-test-bus");
  QCoreApplication app(argc, argv);
  SystemCredentialVaultTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_system_credential_vault.moc"
