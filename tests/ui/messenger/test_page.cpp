// The Messages section with a signed-in session: the dialog list and its search, opening a dialog,
// Enter sending (Shift+Enter a line break), the wide and narrow layouts, and texts from people shown
// as plain text.
#include "state/messenger_controller.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/messenger/messenger_page.h"
#include "ui/ui_test_helpers.h"

#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QtTest/QtTest>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using Json = nlohmann::ordered_json;

namespace {
QByteArray snapshot(const Json& messages = Json::array()) {
  const Json dialogs = Json::array({Json{{"id", 1}, {"title", "<b>Cora</b>"}, {"lastMessageTime", 5000}, {"lastMessage", "see you"}},
                                    Json{{"id", 2}, {"title", "Club"}, {"lastMessageTime", 4000}, {"unread", 3}}});
  return QByteArray::fromStdString(Json{{"type", "success"}, {"dialogs", dialogs}, {"messages", messages}}.dump());
}
}  // namespace

class MessengerPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;
  std::unique_ptr<ui::MessengerPage> page_;

  MessengerController& messenger() const { return h_->session().messenger(); }

 private slots:
  void init() {
    h_ = std::make_unique<SessionHarness>();
    h_->server.reply("POST", "/messenger/messenger", ServerReply::json(snapshot()));
    h_->server.reply("POST", "/messenger/dialog/read", ServerReply::json(R"({"type":"success"})"));
    h_->writeSavedSession(R"({"login":"neo","userId":"42","accessToken":"tok+1"})");
    runTask(h_->account->restoreSavedCredentials(true));
    QTRY_COMPARE(messenger().dialogs().size(), 2);
    ui::MessengerPage::Options options;
    options.strings = [] { return AppStrings(u"en"); };
    options.ownUserId = QStringLiteral("42");
    page_ = std::make_unique<ui::MessengerPage>(messenger(), options);
    page_->resize(1200, 700);
    page_->show();
  }
  void cleanup() {
    page_.reset();
    h_.reset();
  }

  void searchFiltersTheList() {
    auto* list = byKey<QListView>(page_.get(), QStringLiteral("messenger_dialog_list"));
    QCOMPARE(list->model()->rowCount(), 2);
    test::typeInto(page_.get(), QStringLiteral("messenger_search_field"), QStringLiteral("SEE YOU"));
    QCOMPARE(list->model()->rowCount(), 1);
    test::typeInto(page_.get(), QStringLiteral("messenger_search_field"), QStringLiteral("nobody"));
    QVERIFY(byKey<QWidget>(page_.get(), QStringLiteral("messenger_dialogs_empty_title"))->isVisible());
  }

  void enterSendsAndShiftEnterBreaksTheLine() {
    h_->server.reply("POST", "/messenger/messenger",
                     ServerReply::json(snapshot(Json::array({Json{{"id", "a"}, {"dialogId", 1}, {"text", "<i>hi</i>"}}}))));
    auto* list = byKey<QListView>(page_.get(), QStringLiteral("messenger_dialog_list"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QTRY_COMPARE(messenger().activeDialogId(), qint64(1));
    QTRY_COMPARE(messenger().messages().size(), 1);
    // The title arrives as written, never as markup.
    QCOMPARE(byKey<QLabel>(page_.get(), QStringLiteral("messenger_chat_title"))->textFormat(), Qt::PlainText);
    QCOMPARE(byKey<QLabel>(page_.get(), QStringLiteral("messenger_chat_title"))->text(), QStringLiteral("<b>Cora</b>"));

    h_->server.reply("POST", "/messenger/message/send",
                     ServerReply::json(R"({"type":"success","message":{"id":"s1","dialogId":1,"text":"one\ntwo","fromUserId":"42"}})"));
    auto* field = byKey<QPlainTextEdit>(page_.get(), QStringLiteral("messenger_composer_field"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("one"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("two"));
    QCOMPARE(h_->server.requests("/messenger/message/send").size(), 0);
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(h_->server.requests("/messenger/message/send").size(), 1);
    QCOMPARE(Json::parse(h_->server.requests("/messenger/message/send").value(0).body.toStdString())["text"], Json("one\ntwo"));
    QVERIFY(field->toPlainText().isEmpty());
  }

  void narrowShowsOneOfThePanels() {
    page_->resize(700, 700);
    QTRY_VERIFY(!page_->isWideLayout());
    QVERIFY(byKey<QWidget>(page_.get(), QStringLiteral("messenger_dialogs_panel"))->isVisible());
    QVERIFY(!byKey<QWidget>(page_.get(), QStringLiteral("messenger_chat_panel"))->isVisible());
    runTask(messenger().openDialogById(2));
    QVERIFY(!byKey<QWidget>(page_.get(), QStringLiteral("messenger_dialogs_panel"))->isVisible());
    QVERIFY(byKey<QWidget>(page_.get(), QStringLiteral("messenger_back_button"))->isVisible());
    QVERIFY(page_->closeOpenDialog());
    QVERIFY(byKey<QWidget>(page_.get(), QStringLiteral("messenger_dialogs_panel"))->isVisible());
    QVERIFY(!page_->closeOpenDialog());
  }
};

QTEST_MAIN(MessengerPageTest)
#include "test_page.moc"
