// Launcher update offers and outdated game cores are decided by these comparisons; a wrong answer
// either re-installs the same launcher forever or hides an available update.
#include "utils/version_compare.h"

#include <QtTest/QtTest>

class VersionCompareTest : public QObject {
  Q_OBJECT

 private slots:
  void isLauncherVersionNewer_data() {
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    QTest::newRow("build of the installed one is higher") << "1.2.0" << "1.2.0+5" << false;
    QTest::newRow("higher build") << "1.2.0+6" << "1.2.0+5" << true;
    QTest::newRow("pre-release of a higher patch") << "1.2.1-beta.1" << "1.2.0" << true;
    QTest::newRow("release above its pre-release") << "1.2.0" << "1.2.0-rc.1" << true;
    QTest::newRow("pre-release below its release") << "1.2.0-rc.1" << "1.2.0" << false;
    QTest::newRow("numeric identifiers as numbers") << "1.2.0-alpha.10" << "1.2.0-alpha.9" << true;
    QTest::newRow("word above number") << "1.2.0-rc" << "1.2.0-1" << true;
    QTest::newRow("words as text") << "1.2.0-beta" << "1.2.0-alpha" << true;
    QTest::newRow("longer pre-release above its prefix") << "1.2.0-rc.1" << "1.2.0-rc" << true;
    QTest::newRow("missing part is zero: equal") << "1.2" << "1.2.0" << false;
    QTest::newRow("missing part is zero: equal, reversed") << "1.2.0" << "1.2" << false;
    QTest::newRow("numbers compared as numbers") << "1.10.0" << "1.9.0" << true;
    QTest::newRow("longer numbers") << "1.2.0.1" << "1.2" << true;
    QTest::newRow("numbers beyond 64 bits") << "1.99999999999999999999" << "1.99999999999999999998" << true;
    QTest::newRow("leading zeros") << "1.02" << "1.2" << false;
    QTest::newRow("surrounding blanks trimmed") << "  1.3.0 " << "1.2.0" << true;
    QTest::newRow("candidate with a v does not parse") << "v1.3" << "1.2" << false;
    QTest::newRow("current that does not parse") << "1.3" << "1.2 beta" << false;
    QTest::newRow("empty candidate") << "" << "1.0" << false;
    QTest::newRow("non-numeric build does not parse") << "1.3+abc" << "1.2" << false;
    QTest::newRow("equal") << "2.0.0-rc.2+7" << "2.0.0-rc.2+7" << false;
  }
  void isLauncherVersionNewer() {
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(tessora::isLauncherVersionNewer(candidate, current), newer);
  }

  void isSemanticVersionOlder_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("older");
    QTest::newRow("missing part is zero") << "1.2" << "1.2.0" << false;
    QTest::newRow("numbers as numbers") << "1.2" << "1.10" << true;
    QTest::newRow("newer is not older") << "1.10" << "1.2" << false;
    QTest::newRow("equal") << "3.1.4" << "3.1.4" << false;
    QTest::newRow("non-numeric and different") << "1.2a" << "1.2b" << true;
    QTest::newRow("non-numeric, differ in either order") << "1.2b" << "1.2a" << true;
    QTest::newRow("non-numeric and equal") << "1.2a" << " 1.2a " << false;
    QTest::newRow("one side non-numeric") << "2.0" << "1.x" << true;
    QTest::newRow("empty part is not a number") << "1..2" << "1.0.2" << true;
    QTest::newRow("empty current") << "" << "1.0" << true;
    QTest::newRow("blank current") << "   " << "1.0" << true;
    QTest::newRow("empty latest") << "1.0" << "" << false;
    QTest::newRow("both empty") << "" << "" << false;
    QTest::newRow("beyond 64 bits") << "1.18446744073709551616" << "1.18446744073709551617" << true;
  }
  void isSemanticVersionOlder() {
    QFETCH(QString, current);
    QFETCH(QString, latest);
    QFETCH(bool, older);
    QCOMPARE(tessora::isSemanticVersionOlder(current, latest), older);
  }
};

QTEST_GUILESS_MAIN(VersionCompareTest)
#include "test_version_compare.moc"
