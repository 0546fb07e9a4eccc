// A row of buttons: side by side while they fit, one under another (each as wide as the row) when
// they do not, and never a button narrower than its text.

#include "ui/theme/launcher_theme.h"
#include "ui/widgets/button_row.h"

#include <QPushButton>
#include <QtTest/QTest>

#include <memory>

using namespace tessora::ui;

Q_DECLARE_METATYPE(ButtonRow::Fill)

class ButtonRowTest : public QObject {
  Q_OBJECT

 private slots:
  void laysOutItsButtons_data() {
    QTest::addColumn<ButtonRow::Fill>("fill");
    QTest::addColumn<int>("spare");  // the row's width less what the buttons need side by side
    QTest::addColumn<bool>("stacked");
    QTest::newRow("leading, room to spare") << ButtonRow::Fill::leading << 40 << false;
    QTest::newRow("leading, a pixel short") << ButtonRow::Fill::leading << -1 << true;
    QTest::newRow("trailing, room to spare") << ButtonRow::Fill::trailing << 40 << false;
    QTest::newRow("trailing, just fits") << ButtonRow::Fill::trailing << 0 << false;
    QTest::newRow("trailing, a pixel short") << ButtonRow::Fill::trailing << -1 << true;
    QTest::newRow("equal, room to spare") << ButtonRow::Fill::equal << 40 << false;
    QTest::newRow("equal, just fits") << ButtonRow::Fill::equal << 0 << false;
    QTest::newRow("equal, a pixel short") << ButtonRow::Fill::equal << -1 << true;
  }
  void laysOutItsButtons() {
    QFETCH(ButtonRow::Fill, fill);
    QFETCH(int, spare);
    QFETCH(bool, stacked);
    // Themed like the launcher's dialogs: the style sheet's paddings and least widths count.
    QWidget window;
    LauncherTheme::applyTo(&window);
    auto* row = new ButtonRow(fill, &window);
    auto* shortText = new QPushButton(QStringLiteral("Close"));
    auto* longText = new QPushButton(QStringLiteral("A considerably longer wording of an action"));
    LauncherTheme::setRole(shortText, role::kOutlined);
    LauncherTheme::setRole(longText, role::kFilled);
    row->addButton(shortText);
    row->addButton(longText);
    window.show();
    row->ensurePolished();
    const int needed = row->sizeHint().width();
    row->setGeometry(0, 0, needed + spare, row->heightForWidth(needed + spare));

    QCOMPARE(row->isStacked(), stacked);
    for (const QPushButton* button : {shortText, longText}) {
      QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
      QVERIFY(row->rect().contains(button->geometry()));
    }
    QVERIFY(!shortText->geometry().intersects(longText->geometry()));
    if (stacked) {
      QCOMPARE(shortText->width(), row->width());
      QCOMPARE(longText->width(), row->width());
      QVERIFY(row->heightForWidth(row->width()) > row->sizeHint().height());
    } else {
      QCOMPARE(shortText->y(), longText->y());
      QCOMPARE(row->heightForWidth(row->width()), row->sizeHint().height());
      if (fill == ButtonRow::Fill::leading) {
        // From the row's start, the room left over after the last.
        QCOMPARE(shortText->x(), 0);
        QCOMPARE(longText->geometry().right(), row->rect().right() - spare);
      } else {
        // The action comes last, at the row's end.
        QCOMPARE(longText->geometry().right(), row->rect().right());
      }
      if (fill == ButtonRow::Fill::equal) QVERIFY(qAbs(shortText->width() - longText->width()) <= 1);
    }
  }

  // A wording that changes (another language) is measured again.
  void followsItsButtonsTexts() {
    QWidget window;
    LauncherTheme::applyTo(&window);
    auto* row = new ButtonRow(ButtonRow::Fill::equal, &window);
    auto* undo = new QPushButton(QStringLiteral("Undo"));
    auto* redo = new QPushButton(QStringLiteral("Redo"));
    row->addButton(undo);
    row->addButton(redo);
    window.show();
    row->setGeometry(0, 0, 200, row->heightForWidth(200));
    QVERIFY(!row->isStacked());
    redo->setText(QStringLiteral("A wording far too long to share two hundred pixels"));
    QCoreApplication::sendPostedEvents(row, QEvent::LayoutRequest);
    QVERIFY(row->isStacked());
    QCOMPARE(redo->width(), 200);
  }
};

QTEST_MAIN(ButtonRowTest)
#include "test_button_row.moc"
