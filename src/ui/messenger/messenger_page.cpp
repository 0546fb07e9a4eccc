/*
 * Two-pane messenger view driven by MessengerController: a dialog list with search, and a chat
 * panel whose stack holds a "nothing open" page and the open dialog. Controller signals run the
 * show* methods, which copy controller state into the dialog and message models and into widget
 * visibility. User actions start controller coroutines through startDetached instead of waiting on
 * them. applyLayout places both panels side by side when the page is at least kWideFrom wide;
 * otherwise it shows only the list or only the chat, depending on whether a dialog is open.
 * EventHook objects send composer key presses to composerKey and message-list mouse events to
 * messageListEvent, which handles swipe-to-reply and invite join buttons. The reply target is
 * shared by the context menu, the swipe and the composer.
 */
#include "ui/messenger/messenger_page.h"

#include "state/messenger_controller.h"
#include "ui/messenger/message_list_view.h"
#include "ui/messenger/messenger_models.h"
#include "ui/messenger/messenger_sheets.h"
#include "ui/messenger/messenger_texts.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "utils/detached_task.h"

namespace tessora::ui {

namespace {

// Builds the page's borderless header and strip buttons; key becomes the object name used to find
// them.
QToolButton* iconButton(Glyph glyph, const QString& key, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(key);
  button->setIcon(LauncherTheme::glyphIcon(glyph, 22, QColor(palette::kTextSoft)));
  button->setIconSize(QSize(22, 22));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(button, role::kCloseIcon);
  return button;
}

// Plain-text format makes dialog titles and message text show literally and never be read as rich
// text.
QLabel* label(const QString& key, TextSize size, QFont::Weight weight, const char* roleName, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(key);
  l->setTextFormat(Qt::PlainText);
  l->setFont(LauncherTheme::font(size, weight));
  LauncherTheme::setRole(l, roleName);
  return l;
}

// Filters a widget's events through a function (the composer's keys, the list's clicks).
class EventHook : public QObject {
 public:
  // The hook is parented to its target, so it is destroyed with the target. eventFilter returns
  // whatever the function returns, and true swallows the event for the target.
  EventHook(QObject* target, std::function<bool(QObject*, QEvent*)> hook) : QObject(target), hook_(std::move(hook)) {
    target->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override { return hook_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> hook_;
};

}  // namespace

MessengerPage::MessengerPage(MessengerController& messenger, Options options, QWidget* parent)
    : QWidget(parent), messenger_(messenger), options_(std::move(options)) {
  setObjectName(QStringLiteral("messenger_page"));
  // The clock is filled in before the panels are built, because the dialog and message delegates
  // are given options_.now.
  if (!options_.now) options_.now = [] { return QDateTime::currentDateTime(); };
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Both panels must exist before the signal connections and the initial show* calls below, which
  // touch their widgets.
  dialogsPanel_ = buildDialogsPanel();
  chatPanel_ = buildChatPanel();
  row->addWidget(dialogsPanel_);
  row->addWidget(chatPanel_, 1);

  // A dialogs change can also change the open dialog's title, members or pinned message, so the
  // chat header is refreshed as well.
  connect(&messenger_, &MessengerController::dialogsChanged, this, [this] {
    showDialogs();
    showActiveDialog();
  });
  connect(&messenger_, &MessengerController::messagesChanged, this, &MessengerPage::showMessages);
  connect(&messenger_, &MessengerController::activeDialogChanged, this, [this] {
    // The reply target belongs to the previous dialog, so it is dropped on every switch, including
    // a close.
    setReplyTarget(std::nullopt);
    showActiveDialog();
    applyLayout();
  });
  connect(&messenger_, &MessengerController::busyChanged, this, &MessengerPage::showBusy);
  // The error label sits in the dialog panel, so error changes are shown by showDialogs.
  connect(&messenger_, &MessengerController::errorChanged, this, &MessengerPage::showDialogs);

  // The first sync reads the controller's state as it is now, since no signal may arrive before
  // the page is shown.
  retranslate();
  showDialogs();
  showActiveDialog();
  showMessages();
  showBusy();
  applyLayout();
}

MessengerPage::~MessengerPage() {
  // The hooks' lambdas use this; deleting them here removes their filters before the child widgets
  // are torn down, so no event reaches a half-destroyed page. QPointer skips a hook already
  // deleted with its target.
  for (const QPointer<QObject>& hook : std::as_const(eventHooks_)) delete hook.data();
}

QWidget* MessengerPage::buildDialogsPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("messenger_dialogs_panel"));
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(palette::kSurface));
  panel->setPalette(pal);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, spacing::kLarge, 0, 0);
  column->setSpacing(spacing::kMedium);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(spacing::kLarge, 0, spacing::kCompact, 0);
  dialogsTitle_ = label(QStringLiteral("messenger_dialogs_title"), TextSize::headline, QFont::Bold, role::kText, panel);
  busy_ = new BusyIndicator(QColor(palette::kAccentDeep), 18, panel);
  supportButton_ = iconButton(Glyph::help, QStringLiteral("messenger_support_button"), panel);
  newDialogButton_ = iconButton(Glyph::add, QStringLiteral("messenger_new_dialog_button"), panel);
  header->addWidget(dialogsTitle_);
  header->addWidget(busy_);
  header->addStretch(1);
  header->addWidget(supportButton_);
  header->addWidget(newDialogButton_);
  column->addLayout(header);
  connect(supportButton_, &QToolButton::clicked, this,
          [this] { startDetached(messenger_.openOfficialDialog(options_.strings().languageCode()), QStringLiteral("opening support")); });
  // Starting a dialog needs the friends list, so the button stays disabled without that option.
  newDialogButton_->setEnabled(bool(options_.friends));
  connect(newDialogButton_, &QToolButton::clicked, this, &MessengerPage::showNewDialog);

  search_ = new QLineEdit(panel);
  search_->setObjectName(QStringLiteral("messenger_search_field"));
  search_->setProperty("tessoraField", true);
  search_->setClearButtonEnabled(true);
  search_->addAction(LauncherTheme::glyphIcon(Glyph::search, 18, QColor(palette::kFieldHint)), QLineEdit::LeadingPosition);
  auto* searchRow = new QHBoxLayout();
  searchRow->setContentsMargins(spacing::kLarge, 0, spacing::kLarge, 0);
  searchRow->addWidget(search_);
  column->addLayout(searchRow);

  error_ = label(QStringLiteral("messenger_error"), TextSize::small, QFont::Normal, role::kFieldError, panel);
  error_->setWordWrap(true);
  error_->setContentsMargins(spacing::kLarge, 0, spacing::kLarge, 0);
  column->addWidget(error_);

  dialogModel_ = new DialogListModel(this);
  dialogList_ = new QListView(panel);
  dialogList_->setObjectName(QStringLiteral("messenger_dialog_list"));
  dialogList_->setModel(dialogModel_);
  dialogList_->setItemDelegate(new DialogDelegate(options_.strings, options_.now, dialogList_));
  dialogList_->setFrameShape(QFrame::NoFrame);
  dialogList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dialogList_->setMouseTracking(true);
  dialogList_->setUniformItemSizes(true);
  dialogList_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  dialogList_->setSelectionMode(QAbstractItemView::NoSelection);
  dialogList_->viewport()->setAutoFillBackground(false);
  column->addWidget(dialogList_, 1);
  connect(dialogList_, &QListView::clicked, this, [this](const QModelIndex& index) {
    // dialogAt gives no dialog for a row it cannot resolve, and the click then does nothing.
    if (auto dialog = dialogModel_->dialogAt(index.row())) {
      startDetached(messenger_.openDialog(*dialog), QStringLiteral("opening a dialog"));
    }
  });
  // Filtering can empty the list, so showDialogs runs to swap in the empty placeholder and its
  // "nothing found" texts.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    dialogModel_->setSearch(text);
    showDialogs();
  });

  // The placeholder shares the list's stretch; showDialogs keeps exactly one of the two visible.
  dialogsEmpty_ = new QWidget(panel);
  auto* empty = new QVBoxLayout(dialogsEmpty_);
  empty->setContentsMargins(spacing::kSheetSide, spacing::kExtraWide, spacing::kSheetSide, spacing::kExtraWide);
  dialogsEmptyTitle_ = label(QStringLiteral("messenger_dialogs_empty_title"), TextSize::subtitle, QFont::DemiBold, role::kText, dialogsEmpty_);
  dialogsEmptyHint_ = label(QStringLiteral("messenger_dialogs_empty_hint"), TextSize::small, QFont::Normal, role::kTextMuted, dialogsEmpty_);
  dialogsEmptyTitle_->setAlignment(Qt::AlignCenter);
  dialogsEmptyHint_->setAlignment(Qt::AlignCenter);
  dialogsEmptyHint_->setWordWrap(true);
  empty->addWidget(dialogsEmptyTitle_);
  empty->addWidget(dialogsEmptyHint_);
  empty->addStretch(1);
  column->addWidget(dialogsEmpty_, 1);
  return panel;
}

QWidget* MessengerPage::buildChatPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("messenger_chat_panel"));
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(0, 0, 0, 0);
  // Page order matters: index 0 is the "nothing open" page and index 1 the chat, as
  // showActiveDialog assumes.
  chatStack_ = new QStackedWidget(panel);
  outer->addWidget(chatStack_);

  // Nothing open.
  auto* none = new QWidget(chatStack_);
  auto* noneColumn = new QVBoxLayout(none);
  noneColumn->addStretch(1);
  selectDialog_ = label(QStringLiteral("messenger_select_dialog"), TextSize::subtitle, QFont::DemiBold, role::kTextMuted, none);
  selectDialog_->setAlignment(Qt::AlignCenter);
  noneColumn->addWidget(selectDialog_);
  separateWindowEmpty_ = new QPushButton(none);
  separateWindowEmpty_->setObjectName(QStringLiteral("messenger_separate_window_empty"));
  LauncherTheme::setRole(separateWindowEmpty_, role::kOutlined);
  separateWindowEmpty_->setVisible(bool(options_.openSeparateWindow));
  // This button and the header one are hidden when openSeparateWindow is unset, so the call is
  // only reachable with a callable set.
  connect(separateWindowEmpty_, &QPushButton::clicked, this, [this] { options_.openSeparateWindow(); });
  noneColumn->addWidget(separateWindowEmpty_, 0, Qt::AlignHCenter);
  noneColumn->addStretch(1);
  chatStack_->addWidget(none);

  // A dialog.
  auto* chat = new QWidget(chatStack_);
  auto* column = new QVBoxLayout(chat);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(chat);
  header->setObjectName(QStringLiteral("messenger_chat_header"));
  header->setAutoFillBackground(true);
  QPalette pal = header->palette();
  pal.setColor(QPalette::Window, QColor(palette::kSurface));
  header->setPalette(pal);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(spacing::kCompact, spacing::kMedium, spacing::kLarge, spacing::kMedium);
  backButton_ = iconButton(Glyph::arrowBack, QStringLiteral("messenger_back_button"), header);
  // closeDialog leads to activeDialogChanged, which switches the stack and, in narrow mode, brings
  // the dialog list back.
  connect(backButton_, &QToolButton::clicked, this, [this] { messenger_.closeDialog(); });
  chatAvatar_ = new QLabel(header);
  chatAvatar_->setObjectName(QStringLiteral("messenger_chat_avatar"));
  chatAvatar_->setFixedSize(40, 40);
  chatAvatar_->setAlignment(Qt::AlignCenter);
  chatAvatar_->setTextFormat(Qt::PlainText);
  chatAvatar_->setFont(LauncherTheme::font(16, QFont::Bold));
  LauncherTheme::setRole(chatAvatar_, role::kLetterAvatar);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(0);
  chatTitle_ = label(QStringLiteral("messenger_chat_title"), TextSize::subtitle, QFont::Bold, role::kText, header);
  chatSubtitle_ = label(QStringLiteral("messenger_chat_subtitle"), TextSize::caption, QFont::Normal, role::kTextMuted, header);
  titles->addWidget(chatTitle_);
  titles->addWidget(chatSubtitle_);
  groupButton_ = iconButton(Glyph::group, QStringLiteral("messenger_group_button"), header);
  connect(groupButton_, &QToolButton::clicked, this, &MessengerPage::showGroupWindow);
  separateWindowButton_ = iconButton(Glyph::openInNew, QStringLiteral("messenger_separate_window_button"), header);
  separateWindowButton_->setVisible(bool(options_.openSeparateWindow));
  connect(separateWindowButton_, &QToolButton::clicked, this, [this] { options_.openSeparateWindow(); });
  headerRow->addWidget(backButton_);
  headerRow->addWidget(chatAvatar_);
  headerRow->addSpacing(spacing::kMedium);
  headerRow->addLayout(titles, 1);
  headerRow->addWidget(groupButton_);
  headerRow->addWidget(separateWindowButton_);
  column->addWidget(header);

  pinnedBar_ = new QWidget(chat);
  pinnedBar_->setObjectName(QStringLiteral("messenger_pinned_bar"));
  pinnedBar_->setAutoFillBackground(true);
  pal = pinnedBar_->palette();
  pal.setColor(QPalette::Window, QColor(palette::kAccentTint));
  pinnedBar_->setPalette(pal);
  auto* pinnedRow = new QHBoxLayout(pinnedBar_);
  pinnedRow->setContentsMargins(spacing::kLarge, spacing::kSmall, spacing::kCompact, spacing::kSmall);
  pinnedRow->addWidget(makeGlyphLabel(Glyph::bookmark, 18, QColor(palette::kAccentDeep), pinnedBar_));
  pinnedText_ = label(QStringLiteral("messenger_pinned_text"), TextSize::small, QFont::Normal, role::kTextSoft, pinnedBar_);
  pinnedRow->addWidget(pinnedText_, 1);
  auto* unpin = iconButton(Glyph::close, QStringLiteral("messenger_unpin_button"), pinnedBar_);
  pinnedRow->addWidget(unpin);
  connect(unpin, &QToolButton::clicked, this, [this] {
    const auto dialog = messenger_.activeDialog();
    // Unpinning acts on the pin the controller currently holds for the open dialog, not on
    // whatever text the bar shows.
    if (dialog && dialog->pinnedMessage) {
      startDetached(messenger_.pinMessage(*dialog->pinnedMessage, false), QStringLiteral("unpinning"));
    }
  });
  column->addWidget(pinnedBar_);

  // "Load older" in a band of its own above the messages, clear of the first row's date chip.
  loadOlderBand_ = new QWidget(chat);
  loadOlderBand_->setObjectName(QStringLiteral("messenger_load_older_band"));
  auto* loadOlderRow = new QHBoxLayout(loadOlderBand_);
  loadOlderRow->setContentsMargins(0, spacing::kCompact, 0, spacing::kCompact);
  loadOlder_ = new QPushButton(loadOlderBand_);
  loadOlder_->setObjectName(QStringLiteral("messenger_load_older"));
  LauncherTheme::setRole(loadOlder_, role::kLink);
  loadOlder_->setCursor(Qt::PointingHandCursor);
  connect(loadOlder_, &QPushButton::clicked, this,
          [this] { startDetached(messenger_.loadOlderMessages(), QStringLiteral("loading older messages")); });
  loadOlderRow->addWidget(loadOlder_, 0, Qt::AlignHCenter);
  column->addWidget(loadOlderBand_);

  messageModel_ = new MessageListModel(this);
  messageDelegate_ = new MessageDelegate(*messageModel_, options_.strings, options_.now);
  // The delegate is kept as a member so messageListEvent can ask it where an invite's join button
  // is drawn.
  messageList_ = new MessageListView(messageModel_, messageDelegate_, chat);
  messageList_->setObjectName(QStringLiteral("messenger_message_list"));
  messageList_->setFrameShape(QFrame::NoFrame);
  messageList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  messageList_->setSelectionMode(QAbstractItemView::NoSelection);
  messageList_->setContextMenuPolicy(Qt::CustomContextMenu);
  messageList_->viewport()->setAutoFillBackground(false);
  connect(messageList_, &QListView::customContextMenuRequested, this, &MessengerPage::showMessageMenu);
  // "Load older" is offered once every loaded message is a row.
  connect(messageList_, &MessageListView::olderRowsShown, this, &MessengerPage::showBusy);
  // Every viewport event goes through messageListEvent, and its return value decides whether the
  // list still sees the event.
  eventHooks_ << new EventHook(messageList_->viewport(), [this](QObject*, QEvent* event) { return messageListEvent(event); });
  column->addWidget(messageList_, 1);

  noMessages_ = label(QStringLiteral("messenger_no_messages"), TextSize::body, QFont::Normal, role::kTextMuted, chat);
  noMessages_->setAlignment(Qt::AlignCenter);
  column->addWidget(noMessages_, 1);

  // The composer.
  auto* composer = new QWidget(chat);
  composer->setObjectName(QStringLiteral("messenger_composer"));
  composer->setAutoFillBackground(true);
  pal = composer->palette();
  pal.setColor(QPalette::Window, QColor(palette::kSurface));
  composer->setPalette(pal);
  auto* composerColumn = new QVBoxLayout(composer);
  composerColumn->setContentsMargins(spacing::kLarge, spacing::kCompact, spacing::kLarge, spacing::kCompact);
  replyStrip_ = new QWidget(composer);
  replyStrip_->setObjectName(QStringLiteral("messenger_reply_strip"));
  auto* replyRow = new QHBoxLayout(replyStrip_);
  replyRow->setContentsMargins(0, 0, 0, 0);
  replyRow->addWidget(makeGlyphLabel(Glyph::reply, 18, QColor(palette::kAccentDeep), replyStrip_));
  auto* replyTexts = new QVBoxLayout();
  replyTexts->setSpacing(0);
  replyTitle_ = label(QStringLiteral("messenger_reply_title"), TextSize::caption, QFont::DemiBold, role::kText, replyStrip_);
  replyBody_ = label(QStringLiteral("messenger_reply_body"), TextSize::caption, QFont::Normal, role::kTextMuted, replyStrip_);
  replyTexts->addWidget(replyTitle_);
  replyTexts->addWidget(replyBody_);
  replyRow->addLayout(replyTexts, 1);
  auto* clearReply = iconButton(Glyph::close, QStringLiteral("messenger_reply_clear"), replyStrip_);
  connect(clearReply, &QToolButton::clicked, this, [this] { setReplyTarget(std::nullopt); });
  replyRow->addWidget(clearReply);
  composerColumn->addWidget(replyStrip_);
  replyStrip_->hide();

  auto* inputRow = new QHBoxLayout();
  composer_ = new QPlainTextEdit(composer);
  composer_->setObjectName(QStringLiteral("messenger_composer_field"));
  composer_->setProperty("tessoraField", true);
  composer_->setTabChangesFocus(true);
  composer_->setFont(LauncherTheme::font(TextSize::body));
  // The field grows with its content: with a 20 px line spacing it starts at 42 px and can reach
  // 122 px, i.e. one to five lines plus 22 px of frame and padding.
  const int line = QFontMetrics(composer_->font()).lineSpacing();
  composer_->setMinimumHeight(line + 22);
  composer_->setMaximumHeight(line * 5 + 22);
  composer_->setFixedHeight(line + 22);
  connect(composer_, &QPlainTextEdit::textChanged, this, [this, line] {
    // One to five lines, at most 500 characters.
    QString text = composer_->toPlainText();
    // setPlainText emits textChanged again, but the second pass is under the limit, so no loop;
    // the cursor is moved to the end because the reset text would otherwise leave it at the start.
    if (text.size() > MessengerController::kMaxTextLength) {
      composer_->setPlainText(text.left(MessengerController::kMaxTextLength));
      composer_->moveCursor(QTextCursor::End);
    }
    // A QPlainTextEdit document reports its height in lines, so this is a line count clamped to
    // one to five.
    const int lines = std::clamp(int(composer_->document()->size().height()), 1, 5);
    composer_->setFixedHeight(line * lines + 22);
  });
  eventHooks_ << new EventHook(composer_, [this](QObject*, QEvent* event) {
    // Only key presses are inspected; composerKey returning true keeps the key away from the text
    // field.
    return event->type() == QEvent::KeyPress && composerKey(static_cast<QKeyEvent*>(event));
  });
  inviteButton_ = new QToolButton(composer);
  inviteButton_->setObjectName(QStringLiteral("messenger_invite_button"));
  inviteButton_->setIcon(LauncherTheme::glyphIcon(Glyph::gamepad, 22, QColor(palette::kTextSoft)));
  inviteButton_->setIconSize(QSize(22, 22));
  inviteButton_->setAutoRaise(true);
  inviteButton_->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(inviteButton_, role::kCloseIcon);
  connect(inviteButton_, &QToolButton::clicked, this, [this] {
    // An invitation cannot start while a message is being sent, matching the disabled state set by
    // updateInviteButton.
    if (options_.inviteToGame && !messenger_.isSending()) options_.inviteToGame();
  });
  sendButton_ = new QToolButton(composer);
  sendButton_->setObjectName(QStringLiteral("messenger_send_button"));
  sendButton_->setIcon(LauncherTheme::glyphIcon(Glyph::send, 24, QColor(palette::kAccentDeep)));
  sendButton_->setIconSize(QSize(24, 24));
  sendButton_->setAutoRaise(true);
  sendButton_->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(sendButton_, role::kCloseIcon);
  connect(sendButton_, &QToolButton::clicked, this, &MessengerPage::sendComposed);
  inputRow->addWidget(inviteButton_, 0, Qt::AlignBottom);
  inputRow->addWidget(composer_, 1);
  inputRow->addWidget(sendButton_, 0, Qt::AlignBottom);
  composerColumn->addLayout(inputRow);
  column->addWidget(composer);

  chatStack_->addWidget(chat);
  return panel;
}

bool MessengerPage::composerKey(QKeyEvent* event) {
  // Return and Enter send; any other key reaches the field unchanged.
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  if (event->modifiers() & Qt::ShiftModifier) return false;  // a line break
  // Enter is swallowed even while a send is in flight, so it neither sends twice nor inserts a
  // line break.
  if (!messenger_.isSending()) sendComposed();
  return true;
}

void MessengerPage::sendComposed() {
  // Guards the button path too, since the button's enabled state is only updated when showBusy
  // runs.
  if (messenger_.isSending()) return;
  std::optional<QString> name;
  // The sender's name is looked up only when there is a reply target; composeReplyText gets it
  // along with the target.
  if (replyTarget_) name = messageModel_->senderName(*replyTarget_, options_.strings());
  const QString text = composeReplyText(composer_->toPlainText(), name, replyTarget_);
  // When composeReplyText yields empty text, the composer and the reply target are left as they
  // were.
  if (text.isEmpty()) return;
  // The composer and reply are cleared before the send starts, so the text is not kept if the send
  // later fails.
  composer_->clear();
  setReplyTarget(std::nullopt);
  startDetached(messenger_.sendMessage(text), QStringLiteral("sending a message"));
}

void MessengerPage::setReplyTarget(const std::optional<MessengerMessage>& message) {
  replyTarget_ = message;
  if (!replyStrip_) return;
  replyStrip_->setVisible(message.has_value());
  if (!message) return;
  const AppStrings strings = options_.strings();
  replyTitle_->setText(strings.replyTo(messageModel_->senderName(*message, strings)));
  replyBody_->setText(QFontMetrics(replyBody_->font())
                          .elidedText(MessageTextParts::parse(message->text).body.simplified(), Qt::ElideRight, 360));
  // Focus moves to the composer so the user can type the answer straight away.
  composer_->setFocus();
}

void MessengerPage::showMessageMenu(const QPoint& position) {
  const QModelIndex index = messageList_->indexAt(position);
  if (!index.isValid()) return;
  // The message is copied and captured by value, so each action uses the row as it was when the
  // menu opened, even if the model changes meanwhile.
  const MessengerMessage message = messageModel_->messageAt(index.row());
  const AppStrings strings = options_.strings();
  const bool own = messageModel_->isOwn(message);
  QMenu menu(this);
  menu.addAction(strings.reply(), this, [this, message] { setReplyTarget(message); });
  menu.addAction(strings.copyMessage(), this, [message] { QApplication::clipboard()->setText(message.text); });
  // Editing is offered only for the user's own text messages that are neither deleted nor still
  // pending.
  if (own && !message.deleted && message.kind == MessengerMessageKind::text && !message.pending) {
    menu.addAction(strings.edit(), this, [this, message] { showEditWindow(message); });
  }
  if (!message.deleted && !message.pending) {
    // The same action toggles the pin: it unpins a pinned message and pins an unpinned one.
    menu.addAction(message.pinned ? strings.unpin() : strings.pin(), this, [this, message] {
      startDetached(messenger_.pinMessage(message, !message.pinned), QStringLiteral("pinning a message"));
    });
  }
  if (own && !message.deleted && !message.pending) {
    menu.addAction(strings.delete_(), this,
                   [this, message] { startDetached(messenger_.deleteMessage(message), QStringLiteral("deleting a message")); });
  }
  // exec blocks until the menu closes, which lets the menu live on the stack.
  menu.exec(messageList_->viewport()->mapToGlobal(position));
}

EditMessageSheet* MessengerPage::showEditWindow(const MessengerMessage& message) {
  return showEditMessageSheet(this, messenger_, message, options_.strings());
}

NewDialogSheet* MessengerPage::showNewDialog() {
  if (!options_.friends) return nullptr;
  return showNewDialogSheet(this, messenger_, options_.friends(), options_.strings());
}

GroupSheet* MessengerPage::showGroupWindow() {
  GroupSheet::Options options;
  options.ownUserId = options_.ownUserId;
  options.pickImageFile = options_.pickImageFile;
  // Without a supplied picker, a file dialog filtered to JPEG, PNG and WebP images is used.
  if (!options.pickImageFile) {
    const AppStrings strings = options_.strings();
    const QString filter = strings.imageFiles() + QStringLiteral(" (*.jpg *.jpeg *.png *.webp)");
    options.pickImageFile = [filter, title = strings.conferenceInfo()](QWidget* parent) {
      return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    };
  }
  return showGroupSheet(this, messenger_, options_.friends ? options_.friends() : QList<LauncherFriend>(),
                        options_.strings(), std::move(options));
}

void MessengerPage::updateInviteButton() {
  if (!inviteButton_) return;
  inviteButton_->setVisible(bool(options_.inviteToGame));
  // The button is enabled only when nothing is being sent and a canInviteToGame check exists and
  // returns true.
  inviteButton_->setEnabled(!messenger_.isSending() && options_.canInviteToGame && options_.canInviteToGame());
}

void MessengerPage::joinInvite(const MessengerGameInvite& invite) {
  // Only one join at a time: while joiningInviteId is set, further join clicks are ignored.
  if (!options_.joinGame || messageModel_->joiningInviteId()) return;
  messageModel_->setJoiningInviteId(invite.inviteId);
  // The coroutine holds a QPointer, so it can finish after the page is gone; the joining mark is
  // cleared whether the join finishes or throws.
  const auto join = [](QPointer<MessengerPage> page, QCoro::Task<void> task) -> QCoro::Task<void> {
    try {
      co_await std::move(task);
    } catch (...) {
      // The join reports its own failures.
    }
    if (page) page->messageModel_->setJoiningInviteId(std::nullopt);
  };
  startDetached(join(this, options_.joinGame(invite)), QStringLiteral("joining a game"));
}

// The message list's pointer: the join button of an invitation, and dragging a message sideways
// to answer it.
bool MessengerPage::messageListEvent(QEvent* event) {
  const auto type = event->type();
  // Only mouse press, move and release are handled; everything else goes on to the list untouched.
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint at = mouse->position().toPoint();
  const qint64 time = qint64(mouse->timestamp());
  if (type == QEvent::MouseButtonPress) {
    // A new press always drops any earlier swipe state first.
    swipe_.cancel();
    swipedId_.clear();
    const QModelIndex index = messageList_->indexAt(at);
    // Returning false lets the press reach the list, so ordinary clicks and the context menu keep
    // working.
    if (mouse->button() != Qt::LeftButton || !index.isValid()) return false;
    const MessengerMessage& message = messageModel_->messageAt(index.row());
    // Deleted messages and own ones still on their way cannot be answered by a swipe.
    if (message.deleted || message.pending) return false;
    swipedId_ = message.id;
    swipe_.press(mouse->position(), time);
    return false;
  }
  if (type == QEvent::MouseMove) {
    // A move is swallowed only once the gesture recognises a swipe; before that the list gets it
    // as usual.
    if (!(mouse->buttons() & Qt::LeftButton) || !swipe_.isPressed()) return false;
    if (!swipe_.move(mouse->position(), time)) return false;
    messageModel_->setSwipe(swipedId_, swipe_.offset(), swipe_.markOpacity());
    return true;
  }
  // Released.
  if (swipe_.isSwiping()) {
    const bool answer = swipe_.release(mouse->position(), time);
    // An empty id clears the drag offset and the reply mark from whichever row had them.
    messageModel_->setSwipe(QString(), 0, 0);
    if (answer) {
      // The row is looked up again by id, because messages may have been added or removed during
      // the drag.
      if (const int row = messageModel_->rowOf(swipedId_); row >= 0) setReplyTarget(messageModel_->messageAt(row));
    }
    swipedId_.clear();
    return true;
  }
  // A release that was not a swipe may be a click on an invite's join button.
  swipe_.cancel();
  const QModelIndex index = messageList_->indexAt(at);
  if (!index.isValid() || !options_.joinGame) return false;
  // Only the row rectangle is filled in; the delegate places the join button from it.
  QStyleOptionViewItem option;
  option.rect = messageList_->visualRect(index);
  const auto join = messageDelegate_->joinButtonRect(option, index);
  if (join && join->contains(at)) {
    joinInvite(*messageModel_->messageAt(index.row()).gameInvite);
    return true;
  }
  return false;
}

// The back button only makes sense in narrow mode, where an open dialog hides the list.
bool MessengerPage::canGoBack() const { return !wide_ && messenger_.activeDialogId() > 0; }

bool MessengerPage::fillsNarrowScreen() const { return messenger_.activeDialogId() > 0; }

bool MessengerPage::closeOpenDialog() {
  if (messenger_.activeDialogId() <= 0) return false;
  messenger_.closeDialog();
  return true;
}

void MessengerPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Layout is reapplied only when the width crosses kWideFrom, not on every resize.
  const bool wide = width() >= kWideFrom;
  if (wide != wide_) {
    wide_ = wide;
    applyLayout();
  }
}

void MessengerPage::applyLayout() {
  const bool open = messenger_.activeDialogId() > 0;
  // In wide mode the list has a fixed width; in narrow mode the maximum is lifted and the minimum
  // reset to 0, so the list can fill the page.
  dialogsPanel_->setFixedWidth(wide_ ? kDialogsPanelWidth : QWIDGETSIZE_MAX);
  if (!wide_) dialogsPanel_->setMinimumWidth(0);
  // In narrow mode exactly one panel is visible: the chat while a dialog is open, the list
  // otherwise.
  dialogsPanel_->setVisible(wide_ || !open);
  chatPanel_->setVisible(wide_ || open);
  backButton_->setVisible(!wide_);
}

void MessengerPage::retranslate() {
  const AppStrings strings = options_.strings();
  dialogsTitle_->setText(strings.dialogs());
  supportButton_->setToolTip(strings.tessoraSupport());
  newDialogButton_->setToolTip(strings.newDialog());
  search_->setPlaceholderText(strings.searchDialogs());
  selectDialog_->setText(strings.selectDialog());
  separateWindowEmpty_->setText(strings.openInSeparateWindow());
  separateWindowButton_->setToolTip(strings.openInSeparateWindow());
  loadOlder_->setText(strings.loadOlder());
  noMessages_->setText(strings.noMessages());
  composer_->setPlaceholderText(strings.typeMessage());
  sendButton_->setToolTip(strings.send());
  inviteButton_->setToolTip(strings.inviteToGame());
  inviteButton_->setAccessibleName(strings.inviteToGame());
}

void MessengerPage::showDialogs() {
  const AppStrings strings = options_.strings();
  dialogModel_->setDialogs(messenger_.dialogs());
  dialogModel_->setActiveDialogId(messenger_.activeDialogId());
  // The error label shows only while the controller holds an error.
  error_->setText(messenger_.error().value_or(QString()));
  error_->setVisible(messenger_.error().has_value());
  const bool empty = dialogModel_->rowCount() == 0;
  // A search of only spaces counts as no search, so the empty texts then speak of having no
  // dialogs.
  const bool searching = !search_->text().trimmed().isEmpty();
  dialogList_->setVisible(!empty);
  dialogsEmpty_->setVisible(empty);
  dialogsEmptyTitle_->setText(searching ? strings.nothingFound() : strings.noDialogs());
  dialogsEmptyHint_->setText(searching ? strings.nothingFoundHint() : strings.noDialogsHint());
}

void MessengerPage::showActiveDialog() {
  const auto dialog = messenger_.activeDialog();
  const bool open = messenger_.activeDialogId() > 0;
  // Relies on the stack order from buildChatPanel: 0 is the "nothing open" page, 1 the chat.
  chatStack_->setCurrentIndex(open ? 1 : 0);
  dialogModel_->setActiveDialogId(messenger_.activeDialogId());
  if (!open) return;
  const AppStrings strings = options_.strings();
  const QString title = dialog ? dialog->title : QString();
  chatTitle_->setText(title);
  const QString trimmed = title.trimmed();
  // The avatar shows the upper-cased first letter of the trimmed title, e.g. " anna" gives "A",
  // and "?" when the title is blank.
  chatAvatar_->setText(trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper());
  QString subtitle;
  if (dialog && dialog->isOfficial) {
    subtitle = strings.officialAccount();
  } else if (dialog && dialog->isGroup) {
    // The server's member count is used when it is positive; otherwise the loaded member list is
    // counted.
    subtitle = strings.memberCount(dialog->memberCount > 0 ? dialog->memberCount : dialog->members.size());
    if (!dialog->description.trimmed().isEmpty()) subtitle += QStringLiteral(" · ") + dialog->description.simplified();
  }
  chatSubtitle_->setText(subtitle);
  chatSubtitle_->setVisible(!subtitle.isEmpty());
  const bool group = dialog && dialog->isGroup;
  groupButton_->setVisible(group);
  if (group) {
    const QString tip = dialog->canManage ? strings.manageConference() : strings.conferenceInfo();
    groupButton_->setToolTip(tip);
    groupButton_->setAccessibleName(tip);
  }
  const bool pinned = dialog && dialog->pinnedMessage;
  pinnedBar_->setVisible(pinned);
  // The pinned text is squeezed onto one line and elided at 520 px.
  if (pinned) pinnedText_->setText(QFontMetrics(pinnedText_->font()).elidedText(dialog->pinnedMessage->text.simplified(), Qt::ElideRight, 520));
  QHash<QString, QString> names;
  if (dialog) {
    // The userId-to-name map lets the message model label senders in group dialogs.
    for (const MessengerMember& member : dialog->members) names.insert(member.userId, member.name);
  }
  messageModel_->setContext(options_.ownUserId, dialog && dialog->isGroup, names);
}

void MessengerPage::showMessages() {
  messageModel_->setMessages(messenger_.messages());
  const bool empty = messenger_.messages().isEmpty();
  messageList_->setVisible(!empty);
  // The "no messages" text is held back while loading, so it does not flash before the first
  // messages arrive.
  noMessages_->setVisible(empty && !messenger_.isLoading());
  showBusy();
}

void MessengerPage::showBusy() {
  busy_->setVisible(messenger_.isLoading());
  supportButton_->setEnabled(!messenger_.isLoading());
  // Load older is offered only when the server has more, something is loaded and every loaded
  // message is already shown as a row.
  loadOlderBand_->setVisible(messenger_.hasMoreMessages() && !messenger_.messages().isEmpty() &&
                             messageModel_->hiddenOlderCount() == 0);
  loadOlder_->setEnabled(!messenger_.isLoadingOlder());
  sendButton_->setEnabled(!messenger_.isSending());
  updateInviteButton();
  // Repeated here because busyChanged calls only showBusy, and the end of loading must reveal the
  // placeholder for an empty dialog.
  noMessages_->setVisible(messenger_.messages().isEmpty() && !messenger_.isLoading());
}

}  // namespace tessora::ui
