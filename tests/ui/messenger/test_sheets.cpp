// The messenger's windows over a signed-in session: the new-dialog window (a direct dialog with a
// friend, a conference with chosen friends, its empty lists) and the group window (what managers
// and members see, the member buttons, adding friends, saving, following the messenger), and the
// group picture prepared as a square JPEG before it is uploaded; the edit window of an own message.
#include "state/messenger_controller.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/messenger/group_avatar.h"
#include "ui/messenger/messenger_sheets.h"
#include "ui/messenger/person_rows.h"
#include "ui/ui_test_helpers.h"
#include "ui/widgets/sheet_host.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using Json = nlohmann::ordered_json;

namespace {

// The service paths the fake server answers. Each test registers replies only for the paths it
// uses, and `requests()` and `requestCount()` look up by the same constants, so a changed path
// changes both the answer and what is counted.
const QByteArray kFetch = "/messenger/messenger";
const QByteArray kByUser = "/messenger/message/getDialogId/byUserId2";
const QByteArray kCreate = "/messenger/dialog/group/create";
const QByteArray kUpdate = "/messenger/dialog/group/update";
const QByteArray kAdd = "/messenger/dialog/group/members/add";
const QByteArray kRemove = "/messenger/dialog/group/members/remove";
const QByteArray kAdmins = "/messenger/dialog/group/admins/update";
const QByteArray kAvatar = "/messenger/dialog/group/avatar/upload";

// Every friend gets the friends relationship. A game title adds a PLAYING presence, which the
// new-dialog list turns into a highlighted "Playing <title>" subtitle.
LauncherFriend friendNamed(const char* id, const char* login, std::optional<QString> playing = std::nullopt) {
  LauncherFriend entry;
  entry.userId = QString::fromLatin1(id);
  entry.login = QString::fromLatin1(login);
  entry.relationship = LauncherFriendRelationship::friends;
  if (playing) {
    LauncherFriendPresence presence;
    presence.state = QStringLiteral("PLAYING");
    presence.gameId = QStringLiteral("g1");
    presence.gameTitle = *playing;
    entry.presence = presence;
  }
  return entry;
}

QList<LauncherFriend> someFriends() {
  // The tests rely on this order. Row 0 is cora (7, playing), row 1 is max (8) and row 2 is trin
  // (9). cora and max are also in `threeMembers()`, so trin is the only friend the group window
  // offers to add.
  return {friendNamed("7", "cora", QStringLiteral("Sky Islands")), friendNamed("8", "max"), friendNamed("9", "trin")};
}

// One member entry as the service sends it, with `userId` as a string.
Json member(const char* id, const char* login) { return Json{{"userId", id}, {"login", login}}; }

// Group 5, created by the signed-in user 42; 7 is an administrator.
Json group(bool canManage, Json members) {
  // The id 5 is the one `groupSheet()` opens and the one the removal frame names. `canManage`
  // decides whether the group window opens for managing or read-only.
  return Json{{"id", 5},          {"isGroup", true},         {"canManage", canManage}, {"title", "Club"},
              {"description", "Maps"}, {"createdBy", "42"}, {"adminIds", Json::array({"7"})},
              {"members", std::move(members)}, {"lastMessageTime", 1000}};
}

// The signed-in user, then cora (an administrator), then max. The managers test reads member rows
// 0 and 1 in this order.
Json threeMembers() { return Json::array({member("42", "neo"), member("7", "cora"), member("8", "max")}); }

// The success envelope the sign-in fetch returns. Its messages list is empty, so only the dialogs
// matter to the tests.
QByteArray snapshot(const Json& dialogs) {
  return QByteArray::fromStdString(Json{{"type", "success"}, {"dialogs", dialogs}, {"messages", Json::array()}}.dump());
}

// The answer shape shared by create, update, add, remove, admins and avatar upload: the dialog
// under "dialog". The messenger takes its new state from this.
QByteArray dialogAnswer(const Json& dialog) { return QByteArray::fromStdString(Json{{"dialog", dialog}}.dump()); }

// `Json::parse` throws on a body that is not JSON. A request recorded with some other body would
// fail the test with an exception rather than a comparison.
Json bodyOf(const tessora::test::RecordedRequest& request) { return Json::parse(request.body.toStdString()); }

// Encodes the image in memory as the bytes a file of that format would hold, so
// `prepareGroupAvatar()` is fed encoded data and not a decoded image.
QByteArray pictureBytes(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// The row's buttons by their actions.
QList<int> actionsOf(const ui::PersonRow& row) {
  // Keeps the buttons' order, so comparing with a `QList` checks both which actions a row has and
  // their order.
  QList<int> actions;
  for (const ui::PersonRowButton& button : row.buttons) actions << button.action;
  return actions;
}

}  // namespace

// Each test signs in afresh through `signIn()`, and `cleanup()` drops the window and the harness
// after every test, so no server replies or dialogs carry over.
class MessengerSheetsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;
  // Parent widget for every sheet. It is shown so `isVisible()` checks mean something, since a
  // child of a hidden window is never visible.
  std::unique_ptr<QWidget> window_;

  // Valid only after `signIn()` has created `h_`.
  MessengerController& messenger() const { return h_->session().messenger(); }

  // The fetch and read replies are registered before the saved session is restored, so the
  // requests made at sign-in are answered. The `QTRY_COMPARE` waits until the controller holds as
  // many dialogs as the snapshot, so later steps see them all.
  void signIn(const Json& dialogs) {
    h_ = std::make_unique<SessionHarness>();
    h_->server.reply("POST", kFetch, ServerReply::json(snapshot(dialogs)));
    h_->server.reply("POST", "/messenger/dialog/read", ServerReply::json(R"({"type":"success"})"));
    h_->writeSavedSession(R"({"login":"neo","userId":"42","accessToken":"tok+1"})");
    runTask(h_->account->restoreSavedCredentials(true));
    QTRY_COMPARE(messenger().dialogs().size(), qsizetype(dialogs.size()));
    window_ = std::make_unique<QWidget>();
    window_->resize(1100, 760);
    window_->show();
  }

  // English strings, so the tests can compare label texts.
  ui::NewDialogSheet* newDialog(QList<LauncherFriend> friends = someFriends()) {
    return ui::showNewDialogSheet(window_.get(), messenger(), std::move(friends), AppStrings(u"en"));
  }

  // Opens dialog 5 and waits for it before showing the window. The signed-in user's id 42 and the
  // picture picker go along in one braced argument. Given the parent widget, the picker returns a
  // path, which lets tests supply a prepared file.
  ui::GroupSheet* groupSheet(std::function<QString(QWidget*)> pick = {}) {
    runTask(messenger().openDialogById(5));
    return ui::showGroupSheet(window_.get(), messenger(), someFriends(), AppStrings(u"en"), {QStringLiteral("42"), pick});
  }

  static ui::PersonRowList* list(QWidget* sheet, const char* key) {
    return byKey<ui::PersonRowList>(sheet, QString::fromLatin1(key));
  }

 private slots:
  // QtTest runs this after every test function. The window goes first, so its sheets are gone
  // before the session they use.
  void cleanup() {
    window_.reset();
    h_.reset();
  }

  // --- New dialog --------------------------------------------------------------------------------

  void directModeOpensTheFriendsDialogAndCloses() {
    signIn(Json::array());
    // The lookup answers dialog 31, which must become the active dialog once a friend is opened.
    h_->server.reply("POST", kByUser, ServerReply::json(dialogAnswer(Json{{"id", 31}, {"title", "max"}})));
    QPointer<ui::NewDialogSheet> sheet = newDialog();
    auto* friends = list(sheet, "messenger_friend_picker");
    QCOMPARE(friends->rowModel().rows().size(), 3);
    // A playing friend says so in green; the others have no second line.
    QCOMPARE(friends->rowModel().rows().at(0).subtitle, QStringLiteral("cora · Playing Sky Islands"));
    QVERIFY(friends->rowModel().rows().at(0).subtitleHighlighted);
    QVERIFY(friends->rowModel().rows().at(1).subtitle.isEmpty());
    // In direct mode a row carries only the open button.
    QCOMPARE(actionsOf(friends->rowModel().rows().at(1)), QList<int>{ui::NewDialogSheet::kOpenAction});
    // The create button belongs to conference mode and is hidden here.
    QVERIFY(!byKey<QWidget>(sheet, QStringLiteral("messenger_new_dialog_create"))->isVisible());

    // Pressing max's open button asks for his dialog by user id and closes the sheet. The
    // `QPointer` turns null once the sheet is deleted, which is what `!sheet` checks.
    friends->press(1, ui::NewDialogSheet::kOpenAction);
    QTRY_VERIFY(!sheet);
    QTRY_COMPARE(messenger().activeDialogId(), qint64(31));
    QCOMPARE(bodyOf(h_->server.requests(kByUser).value(0))["userId2"], Json("8"));
  }

  void conferenceCreatesWithChosenFriendsInListOrder_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sentTitle");
    // Spaces around a title are trimmed, and a blank title is sent as "Group chat".
    QTest::newRow("a title") << "  Raid night " << "Raid night";
    QTest::newRow("blank: the default title") << "   " << "Group chat";
  }
  void conferenceCreatesWithChosenFriendsInListOrder() {
    QFETCH(QString, typed);
    QFETCH(QString, sentTitle);
    signIn(Json::array());
    // The create answer is group 5, so dialog 5 becomes the active one after creation.
    const Json created = group(true, threeMembers());
    h_->server.reply("POST", kCreate, ServerReply::json(dialogAnswer(created)));
    QPointer<ui::NewDialogSheet> sheet = newDialog();
    auto* search = byKey<QLineEdit>(sheet, QStringLiteral("messenger_friend_search"));
    // Text is typed before switching mode, to check that the switch clears it.
    search->setText(QStringLiteral("ma"));
    sheet->setMode(ui::NewDialogSheet::Mode::conference);
    QVERIFY(search->text().isEmpty());  // a new mode starts a new search
    auto* create = byKey<QPushButton>(sheet, QStringLiteral("messenger_new_dialog_create"));
    QVERIFY(create->isVisible());
    // Disabled while nobody is chosen.
    QVERIFY(!create->isEnabled());

    auto* friends = list(sheet, "messenger_friend_picker");
    // Pressing a row toggles its choice, so max, pressed twice, ends unchosen.
    friends->press(2);  // trin
    friends->press(0);  // cora
    friends->press(1);  // max
    friends->press(1);  // and not max after all
    QVERIFY(create->isEnabled());
    // The order follows the list, not the presses: trin was pressed first, yet 7 comes before 9.
    // The create request sends the same order.
    QCOMPARE(sheet->selectedIds(), QStringList({"7", "9"}));
    // `checked` is optional, so comparing with `std::optional(true)` fails on a row with no check
    // state as well as on an unchecked one.
    QVERIFY(friends->rowModel().rows().at(2).checked == std::optional(true));
    QVERIFY(friends->rowModel().rows().at(1).checked == std::optional(false));
    QCOMPARE(byKey<QLabel>(sheet, QStringLiteral("messenger_selected_count"))->text(), QStringLiteral("Selected: 2"));

    byKey<QLineEdit>(sheet, QStringLiteral("messenger_conference_title_field"))->setText(typed);
    create->click();
    QTRY_VERIFY(!sheet);  // closes without waiting for the service
    QTRY_COMPARE(h_->server.requestCount(kCreate), 1);
    const Json body = bodyOf(h_->server.requests(kCreate).value(0));
    QCOMPARE(body["memberIds"], Json::array({"7", "9"}));
    QCOMPARE(body["title"], Json(sentTitle.toStdString()));
    QTRY_COMPARE(messenger().activeDialogId(), qint64(5));
  }

  void aChipTakesAFriendOutAgain() {
    signIn(Json::array());
    QPointer<ui::NewDialogSheet> sheet = newDialog();
    sheet->setMode(ui::NewDialogSheet::Mode::conference);
    // Choosing cora adds a chip labelled with her login.
    list(sheet, "messenger_friend_picker")->press(0);
    auto* chip = byKey<QPushButton>(sheet, QStringLiteral("messenger_selected_chip"));
    QVERIFY(chip);
    QCOMPARE(chip->text(), QStringLiteral("cora"));
    // Clicking the chip unchooses her, which leaves nobody chosen and disables create again.
    chip->click();
    QVERIFY(sheet->selectedIds().isEmpty());
    QVERIFY(!byKey<QPushButton>(sheet, QStringLiteral("messenger_new_dialog_create"))->isEnabled());
  }

  void emptyFriendLists_data() {
    QTest::addColumn<bool>("hasFriends");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("shown");
    // An empty friend list and a search that matches nobody show different texts in the same
    // label.
    QTest::newRow("no friends at all") << false << "" << "No friends yet";
    QTest::newRow("nothing matches") << true << "zzz" << "No friends found";
  }
  void emptyFriendLists() {
    QFETCH(bool, hasFriends);
    QFETCH(QString, search);
    QFETCH(QString, shown);
    signIn(Json::array());
    QPointer<ui::NewDialogSheet> sheet = newDialog(hasFriends ? someFriends() : QList<LauncherFriend>());
    byKey<QLineEdit>(sheet, QStringLiteral("messenger_friend_search"))->setText(search);
    auto* empty = byKey<QLabel>(sheet, QStringLiteral("messenger_friend_picker_empty"));
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->text(), shown);
    // The list hides while the empty label shows.
    QVERIFY(!list(sheet, "messenger_friend_picker")->isVisible());
  }

  // --- Group -------------------------------------------------------------------------------------

  void managersSeeTheMemberButtons_data() {
    QTest::addColumn<bool>("threeMembers");
    QTest::addColumn<QList<int>>("coraButtons");
    // Toggle admin comes before remove on a row, and the comparison checks that order.
    const QList<int> both{ui::GroupSheet::kToggleAdminAction, ui::GroupSheet::kRemoveAction};
    QTest::newRow("three members") << true << both;
    QTest::newRow("two members: nobody can be removed") << false << QList<int>{ui::GroupSheet::kToggleAdminAction};
  }
  void managersSeeTheMemberButtons() {
    QFETCH(bool, threeMembers);
    QFETCH(QList<int>, coraButtons);
    // `::` is needed because the bool fetched above shadows the `threeMembers()` function.
    const Json members = threeMembers ? ::threeMembers() : Json::array({member("42", "neo"), member("7", "cora")});
    signIn(Json::array({group(true, members)}));
    QPointer<ui::GroupSheet> sheet = groupSheet();
    QVERIFY(sheet);
    QVERIFY(sheet->isManaging());
    QCOMPARE(byKey<QLabel>(sheet, QStringLiteral("messenger_group_title"))->text(), QStringLiteral("Manage conference"));
    QCOMPARE(byKey<QLineEdit>(sheet, QStringLiteral("messenger_group_name_field"))->text(), QStringLiteral("Club"));
    const auto& rows = list(sheet, "messenger_group_members")->rowModel().rows();
    // Row 0 is user 42, who is the creator (`createdBy` 42), so it reads "Owner". It is also the
    // signed-in user, so it has no buttons.
    QCOMPARE(rows.at(0).subtitle, QStringLiteral("Owner"));
    QVERIFY(rows.at(0).buttons.isEmpty());  // the owner, who is also the user
    // cora (7) is in `adminIds`, so she reads "Admin" and her first button reads "Remove admin".
    QCOMPARE(rows.at(1).subtitle, QStringLiteral("Admin"));
    QCOMPARE(actionsOf(rows.at(1)), coraButtons);
    QCOMPARE(rows.at(1).buttons.at(0).text, QStringLiteral("Remove admin"));
    // The count is the number of members over a limit of 50, for example "Members 3/50".
    QCOMPARE(byKey<QLabel>(sheet, QStringLiteral("messenger_group_member_count"))->text(),
             QStringLiteral("Members %1/50").arg(members.size()));
  }

  void memberInfoIsReadOnlyForOthers() {
    // `canManage` false opens the window read-only, even though 42 created the group.
    signIn(Json::array({group(false, threeMembers())}));
    QPointer<ui::GroupSheet> sheet = groupSheet();
    QVERIFY(!sheet->isManaging());
    QCOMPARE(byKey<QLabel>(sheet, QStringLiteral("messenger_group_title"))->text(), QStringLiteral("Conference info"));
    QVERIFY(byKey<QLineEdit>(sheet, QStringLiteral("messenger_group_name_field"))->isReadOnly());
    QVERIFY(byKey<QPlainTextEdit>(sheet, QStringLiteral("messenger_group_description_field"))->isReadOnly());
    QVERIFY(!byKey<QWidget>(sheet, QStringLiteral("messenger_group_save"))->isVisible());
    QVERIFY(!byKey<QWidget>(sheet, QStringLiteral("messenger_group_add_title"))->isVisible());
    QVERIFY(!byKey<QWidget>(sheet, QStringLiteral("messenger_group_avatar_button"))->isVisible());
    for (const ui::PersonRow& row : list(sheet, "messenger_group_members")->rowModel().rows()) QVERIFY(row.buttons.isEmpty());
  }

  void memberButtonsCallTheService() {
    signIn(Json::array({group(true, threeMembers())}));
    // Both replies return the group unchanged, so max stays at row 2 for the later presses.
    h_->server.reply("POST", kAdmins, ServerReply::json(dialogAnswer(group(true, threeMembers()))));
    h_->server.reply("POST", kRemove, ServerReply::json(dialogAnswer(group(true, threeMembers()))));
    QPointer<ui::GroupSheet> sheet = groupSheet();
    auto* members = list(sheet, "messenger_group_members");
    members->press(2, ui::GroupSheet::kToggleAdminAction);  // max becomes an administrator
    QTRY_COMPARE(h_->server.requestCount(kAdmins), 1);
    // The whole new administrator list is sent: the existing 7 plus 8.
    QCOMPARE(bodyOf(h_->server.requests(kAdmins).value(0))["adminIds"], Json::array({"7", "8"}));
    members->press(2);  // the row itself does nothing
    members->press(2, ui::GroupSheet::kRemoveAction);
    QTRY_COMPARE(h_->server.requestCount(kRemove), 1);
    QCOMPARE(bodyOf(h_->server.requests(kRemove).value(0))["memberIds"], Json::array({"8"}));
    // Still one, so neither the plain press nor remove sent another administrator update.
    QCOMPARE(h_->server.requestCount(kAdmins), 1);
  }

  void addingAFriendAndSaving() {
    signIn(Json::array({group(true, threeMembers())}));
    // The add answer has trin as a fourth member, and the update answer also renames the group to
    // "Builders".
    Json grown = group(true, ::threeMembers());
    grown["members"].push_back(member("9", "trin"));
    h_->server.reply("POST", kAdd, ServerReply::json(dialogAnswer(grown)));
    Json renamed = grown;
    renamed["title"] = "Builders";
    h_->server.reply("POST", kUpdate, ServerReply::json(dialogAnswer(renamed)));
    QPointer<ui::GroupSheet> sheet = groupSheet();

    // Friends who are members already are not offered.
    auto* add = list(sheet, "messenger_group_add_list");
    QCOMPARE(add->rowModel().rows().size(), 1);
    QCOMPARE(add->rowModel().rows().at(0).id, QStringLiteral("9"));
    auto* search = byKey<QLineEdit>(sheet, QStringLiteral("messenger_group_friend_search"));
    // A search typed in capitals. Adding clears the field.
    search->setText(QStringLiteral("TR"));
    add->press(0, ui::GroupSheet::kAddAction);
    QVERIFY(search->text().isEmpty());
    QTRY_COMPARE(h_->server.requestCount(kAdd), 1);
    QCOMPARE(bodyOf(h_->server.requests(kAdd).value(0))["memberIds"], Json::array({"9"}));
    // The window follows the answer: trin is a member now and nobody is left to add.
    QTRY_COMPARE(list(sheet, "messenger_group_members")->rowModel().rows().size(), 4);
    QVERIFY(byKey<QWidget>(sheet, QStringLiteral("messenger_group_add_empty"))->isVisible());

    // Spaces around the name are trimmed before it is sent.
    byKey<QLineEdit>(sheet, QStringLiteral("messenger_group_name_field"))->setText(QStringLiteral(" Builders "));
    byKey<QPlainTextEdit>(sheet, QStringLiteral("messenger_group_description_field"))->setPlainText(QStringLiteral("Maps and more"));
    byKey<QPushButton>(sheet, QStringLiteral("messenger_group_save"))->click();
    QTRY_COMPARE(h_->server.requestCount(kUpdate), 1);
    const Json body = bodyOf(h_->server.requests(kUpdate).value(0));
    QCOMPARE(body["title"], Json("Builders"));
    QCOMPARE(body["description"], Json("Maps and more"));
    QVERIFY(sheet);  // saving leaves the window open
    // The active dialog's title comes from the update answer.
    QCOMPARE(messenger().activeDialog()->title, QStringLiteral("Builders"));
  }

  void closesWhenTheGroupGoesAway() {
    signIn(Json::array({group(true, threeMembers())}));
    QPointer<ui::GroupSheet> sheet = groupSheet();
    QVERIFY(sheet->isVisible());
    // Feeds a removal frame for dialog 5 straight to the controller, as if it came from the live
    // connection. The id arrives as a string.
    messenger()._handleFrame(QStringLiteral(R"({"type":"dialog/removed","dialogId":"5"})"));
    QTRY_VERIFY(!sheet);
    QVERIFY(!ui::topSheet(window_.get()));
  }

  // --- Editing a message -------------------------------------------------------------------------

  void editWindowIsASheetThatSendsTheEdit_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("cancelled") << false;
  }
  void editWindowIsASheetThatSendsTheEdit() {
    QFETCH(bool, save);
    signIn(Json::array());
    h_->server.reply("POST", "/messenger/message/edit",
                     ServerReply::json(R"({"type":"success","message":{"id":"m1","dialogId":1,"text":"fixed","fromUserId":"42"}})"));
    MessengerMessage message;
    message.id = QStringLiteral("m1");
    message.dialogId = 1;
    message.fromUserId = QStringLiteral("42");
    message.text = QStringLiteral("fixd");
    // The sheet opens on the message's current text, "fixd".
    QPointer<ui::EditMessageSheet> sheet = ui::showEditMessageSheet(window_.get(), messenger(), message, AppStrings(u"en"));
    // Inside the launcher window, not a window of its own.
    QVERIFY(!sheet->isWindow());
    QCOMPARE(ui::topSheet(window_.get()), sheet.data());
    auto* field = byKey<QPlainTextEdit>(sheet, QStringLiteral("messenger_edit_field"));
    QCOMPARE(field->toPlainText(), QStringLiteral("fixd"));
    // Spaces are trimmed before the edit is sent.
    field->setPlainText(QStringLiteral(" fixed "));
    byKey<QPushButton>(sheet, QString::fromLatin1(save ? "messenger_edit_save" : "messenger_edit_cancel"))->click();
    QTRY_VERIFY(!sheet);
    QVERIFY(!ui::topSheet(window_.get()));
    if (save) {
      QTRY_COMPARE(h_->server.requestCount("/messenger/message/edit"), 1);
      const Json body = bodyOf(h_->server.requests("/messenger/message/edit").value(0));
      QCOMPARE(body["messageId"], Json("m1"));
      QCOMPARE(body["text"], Json("fixed"));
    } else {
      // Lets any queued request go out before checking that none was sent.
      QCoreApplication::processEvents();
      QCOMPARE(h_->server.requestCount("/messenger/message/edit"), 0);
    }
  }

  // --- Group picture -----------------------------------------------------------------------------

  void groupPictureIsBoundedBeforeDecoding_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ordinary") << QSize(300, 200) << true;
    // 16384 pixels on a side is accepted, and one more on either side is refused. A refusal shows
    // as empty bytes.
    QTest::newRow("16384 a side") << QSize(16384, 1) << true;
    QTest::newRow("16385 a side") << QSize(16385, 1) << false;
    QTest::newRow("16385 high") << QSize(1, 16385) << false;
  }
  void groupPictureIsBoundedBeforeDecoding() {
    QFETCH(QSize, size);
    QFETCH(bool, accepted);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QByteArray jpeg = ui::prepareGroupAvatar(pictureBytes(image, "PNG"));
    QCOMPARE(!jpeg.isEmpty(), accepted);
    if (!accepted) return;
    QBuffer buffer;
    buffer.setData(jpeg);
    QImageReader reader(&buffer);
    // The reader reads only the header to give the format and size. The size is `kGroupAvatarSize`
    // whatever shape the input had.
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), ui::kGroupAvatarSize);
  }

  void groupPictureIsTheMiddleSquare() {
    // Red, green and blue thirds: the square is the green middle.
    QImage image(300, 100, QImage::Format_RGB32);
    // In the 300×100 image, x 0–99 is red, 100–199 green and 200–299 blue. The centred 100×100
    // square is x 100–199, all green.
    image.fill(Qt::red);
    for (int x = 100; x < 300; ++x) {
      for (int y = 0; y < 100; ++y) image.setPixelColor(x, y, x < 200 ? Qt::green : Qt::blue);
    }
    const QImage square = QImage::fromData(ui::prepareGroupAvatar(pictureBytes(image, "PNG")));
    QCOMPARE(square.size(), ui::kGroupAvatarSize);
    // Sample points near two corners and the middle of the result. A crop off centre would bring
    // in red or blue, and the colour thresholds leave room for JPEG drift.
    for (const QPoint at : {QPoint(8, 8), QPoint(256, 256), QPoint(503, 503)}) {
      const QColor c = square.pixelColor(at);
      QVERIFY2(c.green() > 200 && c.red() < 60 && c.blue() < 60, qPrintable(c.name()));
    }
    // Bytes that do not decode as a picture give empty bytes.
    QVERIFY(ui::prepareGroupAvatar(QByteArray("not a picture")).isEmpty());
  }

  void pickedPictureIsUploadedPrepared() {
    signIn(Json::array({group(true, threeMembers())}));
    h_->server.reply("POST", kAvatar, ServerReply::json(dialogAnswer(group(true, threeMembers()))));
    // The folder and the file are removed when `folder` goes out of scope.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wide.png"));
    // A 3:1 picture, so the size check on the upload proves it was cropped and scaled before
    // sending.
    QImage wide(900, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkYellow);
    QVERIFY(wide.save(path, "PNG"));
    QPointer<ui::GroupSheet> sheet = groupSheet([path](QWidget*) { return path; });
    byKey<QAbstractButton>(sheet, QStringLiteral("messenger_group_avatar_button"))->click();
    QTRY_COMPARE(h_->server.requestCount(kAvatar), 1);
    const QByteArray body = h_->server.requests(kAvatar).value(0).body;
    // The body is multipart. The JPEG starts after the blank line that ends the part header naming
    // `group-avatar.jpg`, and +4 skips that "\r\n\r\n".
    const qsizetype start = body.indexOf("\r\n\r\n", body.indexOf("filename=\"group-avatar.jpg\"")) + 4;
    const QImage sent = QImage::fromData(body.mid(start), "JPEG");
    QCOMPARE(sent.size(), ui::kGroupAvatarSize);
  }

  void refusedPictureIsShownAndNotSent_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("shown");
    QTest::newRow("not a picture") << QByteArray("hello") << "Unable to prepare image.";
    // One byte over 10 MB. This case shows the size hint, while bytes that are not a picture show
    // "Unable to prepare image.".
    QTest::newRow("over 10 MB") << QByteArray(10 * 1024 * 1024 + 1, 'x')
                                << "JPG or PNG up to 10 MB. Avatar will be saved as 512x512.";
  }
  void refusedPictureIsShownAndNotSent() {
    QFETCH(QByteArray, content);
    QFETCH(QString, shown);
    signIn(Json::array({group(true, threeMembers())}));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("picked.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QPointer<ui::GroupSheet> sheet = groupSheet([path](QWidget*) { return path; });
    byKey<QAbstractButton>(sheet, QStringLiteral("messenger_group_avatar_button"))->click();
    auto* error = byKey<QLabel>(sheet, QStringLiteral("messenger_group_avatar_error"));
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(error->text(), shown);
    // A refused picture never reaches the service.
    QCOMPARE(h_->server.requestCount(kAvatar), 0);
  }

  void pictureForAGroupLeftMeanwhileIsNotSent() {
    signIn(Json::array({group(true, threeMembers())}));
    runTask(messenger().openDialogById(5));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("p.png"));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QVERIFY(image.save(path, "PNG"));
    // The coroutine sets both flags. `refused` staying empty means the call returned no error
    // text.
    bool done = false;
    std::optional<QString> refused;
    const auto run = [&]() -> QCoro::Task<void> {
      refused = co_await ui::uploadGroupAvatarFile(&messenger(), 5, path, AppStrings(u"en"));
      done = true;
    };
    // Left before the prepared picture is ready (the preparation may end before the first co_await
    // returns, so the dialog is closed first: the check comes after the preparation either way).
    messenger().closeDialog();
    // `task` is held in a local so the coroutine lives while `QTRY_VERIFY` spins the event loop.
    auto task = run();
    QTRY_VERIFY(done);
    // No error is shown, and still nothing is uploaded.
    QVERIFY(!refused);
    QCOMPARE(h_->server.requestCount(kAvatar), 0);
  }
};

// Uses `QApplication`, since these tests create widgets.
QTEST_MAIN(MessengerSheetsTest)
#include "test_sheets.moc"
