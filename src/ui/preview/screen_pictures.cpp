/*
 * Draws launcher screens offscreen and saves them as PNG files. ScreenPictures builds a screen in
 * each of two layouts inside a themed window frame, lets it settle through a caller-given routine
 * and optionally prepares it. It then grabs the screen and records clipped texts in the shared
 * report. PagePictures adds settling that waits for network images, and can open a dialog as a
 * sheet. runToEnd drives coroutines to completion within a time limit, and the shared screen
 * selection decides which screens are drawn and saved.
 */
#include "ui/preview/screen_pictures.h"

#include "ui/widgets/sheet_host.h"

#include "state/settings_controller.h"

#include "ui/catalog/network_image_loader.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_window_frame.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPainter>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tessora::ui {

namespace {

// Light compression: the pictures are written in a fraction of the time at a modest size.
constexpr int kPngQuality = 80;

// The boolean is what make receives as its wide argument.
const PreviewLayout kLayouts[] = {{QStringLiteral("wide"), QSize(1440, 810), true},
                                  {QStringLiteral("narrow"), QSize(800, 700), false}};

}  // namespace

// Runs task and blocks in a local event loop until the task finishes or limitMs passes; exceptions
// from the task are swallowed.
void runToEnd(QCoro::Task<void> task, int limitMs) {
  auto done = std::make_shared<bool>(false);
  // A QPointer, so a task that finishes after wait is gone sees null and does not call quit.
  auto loop = std::make_shared<QPointer<QEventLoop>>();
  auto driver = [](QCoro::Task<void> inner, std::shared_ptr<bool> finished,
                   std::shared_ptr<QPointer<QEventLoop>> waiter) -> QCoro::Task<void> {
    try {
      co_await std::move(inner);
    } catch (...) {
    }
    *finished = true;
    if (*waiter) (*waiter)->quit();
  };
  auto running = driver(std::move(task), done, loop);
  // If the task completed without suspending, done is already set and no event loop is needed.
  if (*done) return;
  QEventLoop wait;
  *loop = &wait;
  QTimer::singleShot(limitMs, &wait, &QEventLoop::quit);
  wait.exec();
}

ScreenPictures::ScreenPictures(QString directory, QString language, std::function<void()> settle)
    : directory_(std::move(directory)), language_(std::move(language)), settle_(std::move(settle)) {}

void ScreenPictures::picture(const QString& screen, bool dark, const std::function<QWidget*(bool wide)>& make,
                             const std::function<void(QWidget*)>& prepare,
                             const std::function<void(QPixmap&, QWidget*, const PreviewLayout&)>& drawOver) {
  if (!screenSelected(screen)) return;
  for (const PreviewLayout& layout : kLayouts) {
    // A fresh root for each layout, destroyed with its children at the end of the iteration.
    // WA_DontShowOnScreen lets it be shown and grabbed without appearing.
    QWidget root;
    root.setAttribute(Qt::WA_DontShowOnScreen);
    LauncherTheme::applyTo(&root);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* content = make(layout.wide);
    column->addWidget(new LauncherWindowFrame(false, dark, content, &root));
    root.resize(layout.size);
    root.show();
    // Settling runs once after showing, and again after prepare, so that the changes prepare makes
    // are processed before the grab.
    settle_();
    if (prepare) {
      prepare(content);
      settle_();
    }
    QPixmap shot = root.grab();
    if (drawOver) drawOver(shot, content, layout);
    save(shot, screen, layout.name);
    const QString name = QStringLiteral("%1_%2_%3").arg(screen, layout.name, language_);
    // Report entries carry the same screen_layout_language name as the PNG file.
    for (const QString& entry : clippedTexts(&root)) clippingReport().append(name + QStringLiteral(": ") + entry);
  }
}

void ScreenPictures::save(const QPixmap& picture, const QString& screen, const QString& layout) {
  // Checked again here because save can also be called directly.
  if (!screenSelected(screen)) return;
  const QString path = QDir(directory_).filePath(QStringLiteral("%1_%2_%3.png").arg(screen, layout, language_));
  if (picture.isNull() || !picture.save(path, "PNG", kPngQuality)) {
    std::fprintf(stderr, "Could not write %s\n", qPrintable(path));
    failed_ = true;
  }
}

void settlePictures(NetworkImageLoader& loader) {
  QElapsedTimer waited;
  waited.start();
  // Flushes posted events and deferred deletions until no image load is pending or two seconds
  // have passed. Three more short rounds follow so that finished loads get painted.
  do {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  } while (loader.pendingLoads() > 0 && waited.elapsed() < 2000);
  for (int round = 0; round < 3; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

PagePictures::PagePictures(QString directory, QString language, NetworkImageLoader& loader)
    : loader_(loader), pictures_(std::move(directory), std::move(language), [this] { settlePictures(loader_); }) {}

void PagePictures::picture(const QString& screen, const std::function<QWidget*(bool wide)>& make,
                           const std::function<void(QWidget*)>& prepare,
                           const std::function<QDialog*(QWidget* page)>& dialog) {
  if (!dialog) {
    pictures_.picture(screen, false, make, prepare);
    return;
  }
  // The dialog opens as it does in the launcher: a sheet over the dimmed page.
  pictures_.picture(screen, false, make, [&prepare, &dialog](QWidget* page) {
    // prepare and dialog are captured by reference, which holds because pictures_.picture runs
    // this lambda before the method returns.
    if (prepare) prepare(page);
    presentSheet(dialog(page));
  });
}

std::unique_ptr<Account> signedInPreviewAccount(PlatformBootstrap& platform, const SessionOptions& options,
                                                const QString& language) {
  auto account = std::make_unique<Account>(true, platform, options);
  // Each step runs to its end before the next. Sign-in uses the fixture credentials, and a missing
  // session afterwards aborts with an exception.
  runToEnd(account->initializeLocalEnvironment());
  runToEnd(account->settings().updateLanguage(language));
  runToEnd(account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
  if (!account->session()) throw std::runtime_error("the preview sign-in failed");
  return account;
}

// One list shared by every caller; an empty list selects every screen.
QStringList& screenSelection() {
  static QStringList screens;
  return screens;
}

bool screenSelected(const QString& screen) {
  return screenSelection().isEmpty() || screenSelection().contains(screen);
}

void useInterfaceFontScale(qreal scale) {
  QFont font = QGuiApplication::font();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
  // Converts the designed pixel size to points for the screen's dpi. For instance, 16 px at scale
  // 1.25 on 96 dpi gives 16 × 1.25 × 72 / 96 = 15 pt; without a primary screen, 96 dpi is assumed.
  font.setPointSizeF(LauncherTheme::kDesignedInterfaceFontPixels * scale * 72.0 / dpi);
  QGuiApplication::setFont(font);
}

QStringList& clippingReport() {
  static QStringList report;
  return report;
}

// Lists each visible label or button under root whose text needs more room than it has, with a
// tolerance of one pixel.
QStringList clippedTexts(const QWidget* root) {
  QStringList found;
  const auto describe = [](const QWidget* widget, const QString& text, int needs, int has) {
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    return QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(name, QString(text).replace(QLatin1Char('\n'), u' '))
        .arg(needs)
        .arg(has);
  };
  // The width of a widget its parents leave visible (a window too small for its layout cuts it at
  // the right edge); a widget scrolled out of view altogether counts as fitting.
  const auto visibleWidth = [root](const QWidget* widget) {
    QRect area(widget->mapTo(root, QPoint(0, 0)), widget->size());
    // The walk stops after root itself, so the area is intersected with every ancestor up to and
    // including root.
    for (const QWidget* parent = widget->parentWidget(); parent && parent != root->parentWidget();
         parent = parent->parentWidget()) {
      area &= QRect(parent->mapTo(root, QPoint(0, 0)), parent->size());
    }
    // For example, a 300 px label whose parent shows only its first 120 px yields 120.
    return area.isEmpty() ? widget->width() : area.width();
  };
  for (const QLabel* label : root->findChildren<QLabel*>()) {
    // Hidden, blank and rich-text labels are not measured, nor (next) labels that show a picture.
    if (!label->isVisibleTo(root) || label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText) continue;
    if (!label->pixmap().isNull()) continue;
    QRect space = label->contentsRect();
    // The space is capped at the visible width, less the label's own margins (its width minus its
    // contents width).
    space.setWidth(std::min(space.width(), visibleWidth(label) - (label->width() - space.width())));
    if (space.width() <= 0) continue;
    const QFontMetrics metrics(label->font());
    const int indent = label->indent() > 0 ? label->indent() : 0;
    if (label->wordWrap()) {
      // Too low for its lines, or a word longer than the whole width.
      const QRect needs = metrics.boundingRect(QRect(0, 0, space.width() - indent, 100000),
                                               int(label->alignment()) | Qt::TextWordWrap, label->text());
      // The 100000 px tall box lets the text wrap only by width, so a result wider than the space
      // means a single word is longer than a line.
      if (needs.width() + indent > space.width() + 1) {
        found.append(describe(label, label->text(), needs.width() + indent, space.width()));
      } else if (needs.height() > space.height() + 1) {
        found.append(describe(label, label->text(), needs.height(), space.height()));
      }
    } else {
      int needs = 0;
      for (const QString& line : label->text().split(QLatin1Char('\n'))) {
        needs = std::max(needs, metrics.horizontalAdvance(line));
      }
      needs += indent;
      const int lines = int(label->text().count(QLatin1Char('\n'))) + 1;
      // For example, three lines need one line height plus two line spacings.
      const int height = metrics.height() + (lines - 1) * metrics.lineSpacing();
      if (needs > space.width() + 1) {
        found.append(describe(label, label->text(), needs, space.width()));
      } else if (height > space.height() + 1) {
        found.append(describe(label, label->text(), height, space.height()));
      }
    }
  }
  for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(root) || button->text().trimmed().isEmpty()) continue;
    // A button needs its size hint's width and has its own width, or less when an ancestor cuts it
    // off.
    const int needs = button->sizeHint().width();
    const int has = std::min(button->width(), visibleWidth(button));
    const int lineHeight = button->fontMetrics().height();
    if (needs > has + 1) {
      found.append(describe(button, button->text(), needs, has));
    } else if (lineHeight > button->height() + 1) {
      found.append(describe(button, button->text(), lineHeight, button->height()));
    }
  }
  return found;
}

}  // namespace tessora::ui
