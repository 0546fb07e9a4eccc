// Dialogs shown as sheets: inside the window over a backdrop that follows its size and eats what is
// meant for the window behind, Escape and the close control reject, Tab stays inside, focus comes
// back where it was, and a sheet over a sheet hands focus back to the one below.

#include "ui/theme/launcher_theme.h"
#include "ui/widgets/button_row.h"
#include "ui/widgets/sheet_host.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <memory>

using namespace tessora::ui;

namespace {

// Counts the keys that reach it.
class Window : public QWidget {
 public:
  int keys = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    ++keys;
    QWidget::keyPressEvent(event);
  }
};

// A dialog with two fields, a close control and OK.
QDialog* makeDialog(QWidget* parent, const QString& name = QStringLiteral("sheet")) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(name);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(makeSheetCloseButton(dialog, QStringLiteral("Close"), name + QStringLiteral("_close")));
  auto* first = new QLineEdit(dialog);
  first->setObjectName(name + QStringLiteral("_first"));
  column->addWidget(first);
  auto* second = new QLineEdit(dialog);
  second->setObjectName(name + QStringLiteral("_second"));
  column->addWidget(second);
  auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName(name + QStringLiteral("_ok"));
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(ok);
  dialog->resize(320, 240);
  return dialog;
}

bool inside(const QWidget* sheet, const QWidget* widget) {
  return widget && (widget == sheet || sheet->isAncestorOf(widget));
}

}  // namespace

class SheetHostTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Window> window_;
  QPushButton* behind_ = nullptr;
  QLineEdit* field_ = nullptr;

  SheetBackdrop* backdropOf(const QDialog* dialog) { return qobject_cast<SheetBackdrop*>(dialog->parentWidget()); }

 private slots:
  void init() {
    LauncherTheme::setAnimationsEnabled(false);
    window_ = std::make_unique<Window>();
    LauncherTheme::applyTo(window_.get());
    auto* column = new QVBoxLayout(window_.get());
    field_ = new QLineEdit(window_.get());
    field_->setObjectName("window_field");
    behind_ = new QPushButton(QStringLiteral("Behind"), window_.get());
    behind_->setObjectName("window_button");
    column->addWidget(field_);
    column->addWidget(behind_);
    column->addStretch(1);  // both at the top, clear of a sheet in the middle
    window_->resize(900, 700);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    behind_->setFocus();
    QVERIFY(behind_->hasFocus());
  }
  void cleanup() { window_.reset(); }

  void opensInsideTheWindow() {
    // Made as a child of a widget deep inside the window: the sheet covers the whole window all the same.
    QDialog* dialog = makeDialog(behind_);
    SheetBackdrop* backdrop = presentSheet(dialog);
    QVERIFY(backdrop);
    QVERIFY(!dialog->isWindow());
    QCOMPARE(dialog->window(), window_.get());
    QVERIFY(!QApplication::topLevelWidgets().contains(dialog));
    QVERIFY(dialog->isVisible());
    QCOMPARE(backdrop->parentWidget(), window_.get());
    QCOMPARE(backdrop->geometry(), window_->rect());
    QCOMPARE(backdrop->property("tessoraRole").toString(), QString(role::kBackdrop));
    QCOMPARE(dialog->geometry().center(), backdrop->rect().center());
    QCOMPARE(dialog->size(), QSize(320, 240));
    QCOMPARE(topSheet(window_.get()), dialog);
    // Focus went into the sheet: its first control.
    QCOMPARE(QApplication::focusWidget(), dialog->findChild<QWidget*>("sheet_close"));
  }

  // Measured inside the themed window: the style sheet's paddings and least widths count, and a row
  // of buttons too wide for the sheet's greatest width stands stacked in a taller sheet.
  void sizedByItsThemedContents() {
    auto* dialog = new QDialog(behind_);
    dialog->setMaximumWidth(300);
    auto* column = new QVBoxLayout(dialog);
    auto* text = new QLabel(QStringLiteral("A few words that wrap onto more than one line in a narrow sheet."), dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* row = new ButtonRow(ButtonRow::Fill::trailing, dialog);
    auto* close = new QPushButton(QStringLiteral("Close"));
    auto* copy = new QPushButton(QStringLiteral("Copy the invitation link"));
    LauncherTheme::setRole(close, role::kOutlined);
    LauncherTheme::setRole(copy, role::kFilled);
    row->addButton(close);
    row->addButton(copy);
    column->addWidget(row);
    presentSheet(dialog);
    QCoreApplication::sendPostedEvents();

    QVERIFY(dialog->width() <= 300);
    QVERIFY(row->isStacked());
    for (const QPushButton* button : {close, copy}) {
      QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
      const QRect inDialog(button->mapTo(dialog, QPoint(0, 0)), button->size());
      QVERIFY2(dialog->rect().contains(inDialog), qPrintable(button->text()));
    }
    QVERIFY(!close->geometry().intersects(copy->geometry()));
    QVERIFY(dialog->height() >= dialog->layout()->totalHeightForWidth(dialog->width()));
  }

  void itsCloseControl() {
    QDialog* dialog = makeDialog(window_.get());
    presentSheet(dialog);
    auto* close = dialog->findChild<QPushButton*>("sheet_close");
    QCOMPARE(close->property("tessoraRole").toString(), QString(role::kCloseIcon));
    QCOMPARE(close->accessibleName(), QString("Close"));
    QCOMPARE(close->toolTip(), QString("Close"));
    QSignalSpy finished(dialog, &QDialog::finished);
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
  }

  void closingHandsFocusBack_data() {
    QTest::addColumn<QString>("focused");  // inside the sheet when the key goes
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Escape in a field") << "sheet_second" << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("Escape on the close control") << "sheet_close" << int(Qt::Key_Escape) << int(QDialog::Rejected);
    QTest::newRow("Space on the close control") << "sheet_close" << int(Qt::Key_Space) << int(QDialog::Rejected);
    QTest::newRow("Space on OK") << "sheet_ok" << int(Qt::Key_Space) << int(QDialog::Accepted);
  }
  void closingHandsFocusBack() {
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(int, result);
    QPointer<QDialog> dialog = makeDialog(window_.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SheetBackdrop> backdrop = presentSheet(dialog);
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    dialog->findChild<QWidget*>(focused)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), result);
    QVERIFY(!backdrop->isVisible());
    QCOMPARE(QApplication::focusWidget(), behind_);
    QCOMPARE(topSheet(window_.get()), nullptr);
    // The backdrop goes with the dialog.
    QTRY_VERIFY(!dialog);
    QTRY_VERIFY(!backdrop);
    QVERIFY(window_->findChildren<SheetBackdrop*>().isEmpty());
  }

  void tabStaysInside_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
  }
  void tabStaysInside() {
    QFETCH(int, key);
    QDialog* dialog = makeDialog(window_.get());
    presentSheet(dialog);
    QSet<QWidget*> visited;
    for (int step = 0; step < 12; ++step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
      QWidget* now = QApplication::focusWidget();
      QVERIFY2(inside(dialog, now), qPrintable(now ? now->objectName() : QStringLiteral("nothing")));
      visited.insert(now);
    }
    // Every control of the sheet in turn, and only those.
    const QSet<QWidget*> controls{dialog->findChild<QWidget*>("sheet_close"), dialog->findChild<QWidget*>("sheet_first"),
                                  dialog->findChild<QWidget*>("sheet_second"), dialog->findChild<QWidget*>("sheet_ok")};
    QCOMPARE(visited, controls);
  }

  void nothingBehindTakesInput() {
    QDialog* dialog = makeDialog(window_.get());
    SheetBackdrop* backdrop = presentSheet(dialog);
    QSignalSpy pressed(behind_, &QPushButton::clicked);

    // A click where the button lies lands on the backdrop and goes no further.
    const QPoint overButton = behind_->mapTo(window_.get(), behind_->rect().center());
    QVERIFY(!dialog->geometry().contains(overButton));
    QCOMPARE(window_->childAt(overButton), backdrop);
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, backdrop->mapFrom(window_.get(), overButton));
    QCOMPARE(pressed.count(), 0);
    QVERIFY(inside(dialog, QApplication::focusWidget()));

    // Keys the sheet leaves alone stop at the backdrop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(window_->keys, 0);

    // Focus given to something behind comes back into the sheet.
    field_->setFocus();
    QVERIFY(inside(dialog, QApplication::focusWidget()));
  }

  void backdropFollowsTheWindow_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QSize>("sheetSize");
    QTest::newRow("larger") << QSize(1400, 900) << QSize(320, 240);
    QTest::newRow("smaller than the sheet and its margins")
        << QSize(300, 250) << QSize(300 - 2 * SheetBackdrop::kWindowMargin, 250 - 2 * SheetBackdrop::kWindowMargin);
  }
  void backdropFollowsTheWindow() {
    QFETCH(QSize, windowSize);
    QFETCH(QSize, sheetSize);
    QDialog* dialog = makeDialog(window_.get());
    dialog->setMinimumSize(0, 0);
    for (QWidget* child : dialog->findChildren<QWidget*>()) child->setMinimumSize(0, 0);
    dialog->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    SheetBackdrop* backdrop = presentSheet(dialog);
    window_->resize(windowSize);
    QTRY_COMPARE(backdrop->geometry(), QRect(QPoint(), windowSize));
    QCOMPARE(dialog->size(), sheetSize);
    QCOMPARE(dialog->geometry().center(), backdrop->rect().center());
    // Back to the first size: the sheet takes its own size again.
    window_->resize(900, 700);
    QTRY_COMPARE(backdrop->geometry(), QRect(0, 0, 900, 700));
    QCOMPARE(dialog->size(), QSize(320, 240));
  }

  void aSheetOverASheet() {
    QDialog* first = makeDialog(window_.get(), "first");
    presentSheet(first);
    first->findChild<QWidget*>("first_second")->setFocus();
    QDialog* second = makeDialog(window_.get(), "second");
    presentSheet(second);
    QCOMPARE(topSheet(window_.get()), second);
    QVERIFY(inside(second, QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(inside(second, QApplication::focusWidget()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!second->isVisible());
    QVERIFY(first->isVisible());
    QCOMPARE(topSheet(window_.get()), first);
    QCOMPARE(QApplication::focusWidget(), first->findChild<QWidget*>("first_second"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), behind_);
  }

  void goesWithTheWidgetItOpenedFrom() {
    auto* page = new QWidget(window_.get());
    window_->layout()->addWidget(page);
    QPointer<QDialog> dialog = makeDialog(page);
    QPointer<SheetBackdrop> backdrop = presentSheet(dialog);
    QCOMPARE(dialog->window(), window_.get());
    delete page;
    QVERIFY(!dialog);
    QVERIFY(!backdrop || !backdrop->isVisible());
    QTRY_VERIFY(!backdrop);
    QCOMPARE(QApplication::focusWidget(), behind_);
  }

  void closedWithTheWindow() {
    // The window goes while a sheet is open: nothing is left behind and nothing crashes.
    QPointer<QDialog> dialog = makeDialog(window_.get());
    presentSheet(dialog);
    window_.reset();
    QVERIFY(!dialog);
  }

  void withoutAParentItIsAWindow() {
    std::unique_ptr<QDialog> dialog(makeDialog(nullptr));
    QCOMPARE(presentSheet(dialog.get()), nullptr);
    QVERIFY(dialog->isWindow());
    QVERIFY(dialog->isVisible());
  }
};

QTEST_MAIN(SheetHostTest)
#include "test_sheet_host.moc"
