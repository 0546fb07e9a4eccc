/*
 * Builds the modal dialog shown for a failed game session and lets the player open the folder that
 * holds its log. The layout is one column: a row with the error icon and the corner close control,
 * the title, the read-only report, and a right-aligned button row. The "Open log folder" button is
 * made only when the trimmed log path is not empty. Its click resolves that path to its folder and
 * hands the folder to the injected `openUrl`; if any of these steps fails, `logFolderUnavailable`
 * is emitted and the dialog stays open.
 */
#include "ui/home/game_failure_dialog.h"

#include "l10n/app_strings.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"
#include "ui/widgets/sheet_host.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessora::ui {

GameFailureDialog::GameFailureDialog(const AppStrings& strings, const QString& report, const QString& logPath,
                                     std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent), report_(report), logPath_(logPath.trimmed()), openUrl_(std::move(openUrl)) {
  setObjectName(QStringLiteral("game_failure_dialog"));
  setWindowTitle(strings.gameLaunchFailedTitle());
  setModal(true);
  LauncherTheme::setRole(this, role::kSheetDialog);
  // The dialog may be 160 px taller than the report's own maximum, which leaves room for the icon
  // row, the title, the buttons and the margins.
  setMaximumSize(kMaxWidth, kMaxHeight + 160);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(14);

  // The close control in the corner, the icon in the middle of the same row.
  auto* top = new QGridLayout();
  auto* icon = makeGlyphLabel(Glyph::errorOutline, 36, QColor(palette::kError), this);
  icon->setAlignment(Qt::AlignCenter);
  // The icon and the close button share grid cell (0, 0) and differ only in alignment, so the icon
  // stays centred while the close control sits in the top-right corner of the same row.
  top->addWidget(icon, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter);
  top->addWidget(makeSheetCloseButton(this, strings.close(), QStringLiteral("game_failure_close_icon")), 0, 0,
                 Qt::AlignRight | Qt::AlignTop);
  column->addLayout(top);
  auto* title = new QLabel(strings.gameLaunchFailedTitle(), this);
  title->setObjectName(QStringLiteral("game_failure_title"));
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  title->setFont(LauncherTheme::font(TextSize::title, QFont::Bold));
  LauncherTheme::setRole(title, role::kText);
  column->addWidget(title);

  auto* body = new QPlainTextEdit(report, this);
  body->setObjectName(QStringLiteral("game_failure_report"));
  body->setReadOnly(true);
  // Tab moves focus on to the buttons instead of being consumed by the text editor.
  body->setTabChangesFocus(true);
  body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  body->setFont(LauncherTheme::font(TextSize::body));
  body->setMaximumSize(kMaxWidth, kMaxHeight);
  body->setMinimumSize(420, 220);
  LauncherTheme::setRole(body, role::kReport);
  // Stretch factor 1 gives any extra height of the dialog to the report.
  column->addWidget(body, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(10);
  buttons->addStretch(1);
  if (!logPath_.isEmpty()) {
    auto* openFolder = new QPushButton(strings.gameFailureOpenLogFolder(), this);
    openFolder->setObjectName(QStringLiteral("game_failure_open_log_folder"));
    LauncherTheme::setRole(openFolder, role::kOutlined);
    openFolder->setIcon(LauncherTheme::glyphIcon(Glyph::folder, 18, QColor(palette::kText)));
    openFolder->setCursor(Qt::PointingHandCursor);
    connect(openFolder, &QPushButton::clicked, this, &GameFailureDialog::openLogFolder);
    buttons->addWidget(openFolder);
  }
  auto* close = new QPushButton(strings.close(), this);
  close->setObjectName(QStringLiteral("game_failure_close"));
  LauncherTheme::setRole(close, role::kFilled);
  close->setCursor(Qt::PointingHandCursor);
  // As the default button, Close is triggered by Enter.
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  column->addLayout(buttons);
}

QString GameFailureDialog::logFolder() const {
  if (logPath_.isEmpty()) return {};
  // A relative path is first made absolute against the current directory, and its folder is then
  // taken: for example "logs/game.log" run from /home/u gives /home/u/logs.
  return QFileInfo(QFileInfo(logPath_).absoluteFilePath()).absolutePath();
}

void GameFailureDialog::openLogFolder() {
  const QString folder = logFolder();
  // The checks short-circuit, so `openUrl_` is called only when the folder exists and a callback
  // was given. A missing callback, a missing folder or a false return all lead to the same signal.
  if (folder.isEmpty() || !QDir(folder).exists() || !openUrl_ || !openUrl_(QUrl::fromLocalFile(folder))) {
    emit logFolderUnavailable();
  }
}

}  // namespace tessora::ui
