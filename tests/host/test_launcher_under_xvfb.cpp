// The real tessora-launcher on an X display (Xvfb, 1920x1080): after its first frame the launcher
// window stands at 1440x810 with the title "Tessora Launcher" and a smallest size of 960x540.
// Skipped where Xvfb or xwininfo/xprop are not installed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// Runs one X client against the given display with the test's own environment otherwise, and waits
// at most 10 seconds. On timeout it returns an empty string, so a caller matching on the output
// sees no match and retries instead of failing at once.
QString run(const QString& program, const QStringList& arguments, const QString& display) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(10000)) return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

}  // namespace

class LauncherUnderXvfbTest : public QObject {
  Q_OBJECT

 private slots:
  // Starts a private X server, starts the launcher on it, then polls the X server's window list
  // until the launcher's window reaches the expected size. Only after that does it read the
  // window's size hints.
  void windowSizeAndTitle() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xvfb.isEmpty() || xwininfo.isEmpty() || xprop.isEmpty()) QSKIP("Xvfb, xwininfo or xprop is not installed");

    QProcess server;
    // With -displayfd 1, Xvfb picks a free display number itself and prints it on its standard
    // output. The test therefore never assumes a display number that another server may hold.
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    QVERIFY(server.waitForStarted(10000));
    // Waits until the number arrives or the server exits. If it exited, readLine yields nothing,
    // toInt fails, and the test is skipped at the check below.
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() == QProcess::NotRunning, 20000);
    bool ok = false;
    const int number = server.readLine().trimmed().toInt(&ok);
    if (!ok) QSKIP("Xvfb did not start here");
    const QString display = QStringLiteral(":%1").arg(number);

    QTemporaryDir home;
    // HOME and XDG_RUNTIME_DIR both point into the temporary directory. The runtime directory is
    // made owner-only (rwx for the owner alone) before the launcher starts.
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString ready = home.filePath(QStringLiteral("ready.json"));
    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Removing the session bus address keeps the launcher from reaching the bus of the session the
    // test itself runs in.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    launcher.setProcessEnvironment(environment);
    launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // TESSORA_LAUNCHER_BIN is a compile-time string holding the launcher's path. The ready file
    // named here is what the wait below polls for.
    launcher.start(QStringLiteral(TESSORA_LAUNCHER_BIN), {"--bootstrap-ready-file=" + ready});
    QVERIFY(launcher.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 30000);

    // xwininfo lists the top-level windows as: 0x... "title": ("name" "class")  WxH+X+Y  +X+Y
    static const QRegularExpression entry(QStringLiteral("^\\s*(0x[0-9a-f]+) \"Tessora Launcher\".*\\s(\\d+)x(\\d+)\\+"),
                                          QRegularExpression::MultilineOption);
    QRegularExpressionMatch match;
    // The assignment inside the condition keeps the last match after the loop ends. Group 1 is the
    // window id, and groups 2 and 3 are the width and height, which must read 1440 and 810.
    QTRY_VERIFY_WITH_TIMEOUT(
        (match = entry.match(run(xwininfo, {"-root", "-children"}, display))).hasMatch() &&
            match.captured(2) == QLatin1String("1440") && match.captured(3) == QLatin1String("810"),
        20000);
    // WM_NORMAL_HINTS of that window carries the minimum size. The whole xprop output is printed
    // when the check fails.
    const QString hints = run(xprop, {"-id", match.captured(1), "WM_NORMAL_HINTS"}, display);
    QVERIFY2(hints.contains(QStringLiteral("minimum size: 960 by 540")), qPrintable(hints));

    // The launcher is stopped before its X server so it does not outlive the display it draws on.
    launcher.kill();
    launcher.waitForFinished(5000);
    server.kill();
    server.waitForFinished(5000);
  }
};

QTEST_GUILESS_MAIN(LauncherUnderXvfbTest)
#include "test_launcher_under_xvfb.moc"
