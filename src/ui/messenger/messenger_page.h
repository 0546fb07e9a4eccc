#pragma once

// The Messages section: the dialog list beside the open chat on wide windows (900 pixels and more),
// one of the two on narrow ones (the chat with a back arrow). It shows the messenger controller's
// state and turns every action into one of its operations: opening dialogs, the support dialog,
// sending with Enter (Shift+Enter for a new line), replies, copying, editing, pinning, deleting,
// loading older messages, and joining a game from an invitation. Also the whole content of the
// separate messenger window, where the separate-window button is left out.

#include "l10n/app_strings.h"
#include "ui/home/home_section.h"
#include "services/messenger_records.h"
#include "services/user_records.h"
#include "ui/messenger/swipe_to_reply.h"

#include <QCoroTask>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tessora {
class MessengerController;
}

namespace tessora::ui {

class BusyIndicator;
class DialogListModel;
class EditMessageSheet;
class GroupSheet;
class NewDialogSheet;
class MessageDelegate;
class MessageListModel;
class MessageListView;

class MessengerPage : public QWidget, public HomeSectionPage {
  Q_OBJECT

 public:
  static constexpr int kWideFrom = 900;
  static constexpr int kDialogsPanelWidth = 340;

  struct Options {
    std::function<AppStrings()> strings;
    std::function<QDateTime()> now;         // unset: the system's time
    QString ownUserId;
    // The separate-window button; unset: no button (the separate window itself).
    std::function<void()> openSeparateWindow;
    // "Join game" of another user's invitation; its button shows progress until the task ends.
    std::function<QCoro::Task<void>(MessengerGameInvite invite)> joinGame;
    // The composer's invite-to-game button: whether a game is running to invite into, and the
    // invitation into the open dialog.
    std::function<bool()> canInviteToGame;
    std::function<void()> inviteToGame;
    // The signed-in user's friends, for the new-dialog and group windows; unset: the "+" button
    // is disabled.
    std::function<QList<LauncherFriend>()> friends;
    // The picture file for a group's avatar; unset: a file dialog.
    std::function<QString(QWidget* parent)> pickImageFile;
  };

  MessengerPage(MessengerController& messenger, Options options, QWidget* parent = nullptr);
  ~MessengerPage() override;

  bool isWideLayout() const { return wide_; }
  // The narrow layout's back action: closes an open dialog; false when there was none.
  bool closeOpenDialog();
  // The shell's narrow back action closes an open chat first; an open chat fills the narrow screen.
  bool canGoBack() const override;
  bool goBack() override { return closeOpenDialog(); }
  bool fillsNarrowScreen() const override;

  // Puts the reply strip over the composer for the message.
  void setReplyTarget(const std::optional<MessengerMessage>& message);
  const std::optional<MessengerMessage>& replyTarget() const { return replyTarget_; }
  // A game started or stopped: the invite-to-game button follows.
  void updateInviteButton();
  // Joins the game of another user's invitation; a second press while one runs does nothing.
  void joinInvite(const MessengerGameInvite& invite);

  // The new-dialog window, and the group window of the open conference (nullptr when the open
  // dialog is not one), as sheets over the window.
  NewDialogSheet* showNewDialog();
  GroupSheet* showGroupWindow();
  // The edit window of one of the user's own messages, as a sheet over the window.
  EditMessageSheet* showEditWindow(const MessengerMessage& message);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildDialogsPanel();
  QWidget* buildChatPanel();
  void applyLayout();
  void showDialogs();
  void showMessages();
  void showActiveDialog();
  void showBusy();
  void retranslate();
  void sendComposed();
  void showMessageMenu(const QPoint& position);
  bool composerKey(QKeyEvent* event);
  bool messageListEvent(QEvent* event);

  MessengerController& messenger_;
  Options options_;
  bool wide_ = true;
  std::optional<MessengerMessage> replyTarget_;
  SwipeToReply swipe_;
  QString swipedId_;

  // Dialogs panel
  QWidget* dialogsPanel_ = nullptr;
  QLabel* dialogsTitle_ = nullptr;
  BusyIndicator* busy_ = nullptr;
  QToolButton* supportButton_ = nullptr;
  QToolButton* newDialogButton_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* error_ = nullptr;
  QListView* dialogList_ = nullptr;
  DialogListModel* dialogModel_ = nullptr;
  QWidget* dialogsEmpty_ = nullptr;
  QLabel* dialogsEmptyTitle_ = nullptr;
  QLabel* dialogsEmptyHint_ = nullptr;

  // Chat panel
  QWidget* chatPanel_ = nullptr;
  QStackedWidget* chatStack_ = nullptr;
  QLabel* selectDialog_ = nullptr;
  QPushButton* separateWindowEmpty_ = nullptr;
  QToolButton* backButton_ = nullptr;
  QLabel* chatAvatar_ = nullptr;
  QLabel* chatTitle_ = nullptr;
  QLabel* chatSubtitle_ = nullptr;
  QToolButton* groupButton_ = nullptr;
  QToolButton* separateWindowButton_ = nullptr;
  QWidget* pinnedBar_ = nullptr;
  QLabel* pinnedText_ = nullptr;
  QWidget* loadOlderBand_ = nullptr;
  QPushButton* loadOlder_ = nullptr;
  MessageListView* messageList_ = nullptr;
  MessageListModel* messageModel_ = nullptr;
  MessageDelegate* messageDelegate_ = nullptr;
  QLabel* noMessages_ = nullptr;
  QWidget* replyStrip_ = nullptr;
  QLabel* replyTitle_ = nullptr;
  QLabel* replyBody_ = nullptr;
  QPlainTextEdit* composer_ = nullptr;
  QToolButton* sendButton_ = nullptr;
  QToolButton* inviteButton_ = nullptr;
  // Event filters on the page's own widgets that call back into the page; removed when the page
  // goes, before its widgets (whose last events would otherwise reach a page already destroyed).
  QList<QPointer<QObject>> eventHooks_;
};

}  // namespace tessora::ui
