#include "ui/preview/screen_pictures.h"

#include "ui/catalog/network_image_loader.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_window_frame.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace tessora::ui {

namespace {

// Light compression: the pictures are written in a fraction of the time at a modest size.
constexpr int kPngQuality = 80;

const PreviewLayout kLayouts[] = {{QStringLiteral("wide"), QSize(1440, 810), true},
                                  {QStringLiteral("narrow"), QSize(800, 700), false}};

}  // namespace

void runToEnd(QCoro::Task<void> task, int limitMs) {
  auto done = std::make_shared<bool>(false);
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
  for (const PreviewLayout& layout : kLayouts) {
    QWidget root;
    root.setAttribute(Qt::WA_DontShowOnScreen);
    LauncherTheme::applyTo(&root);
    auto* column = new QVBoxLayout(&root);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* content = make(layout.wide);
    column->addWidget(new LauncherWindowFrame(false, dark, content, &root));
    root.resize(layout.size);
    root.show();
    settle_();
    if (prepare) {
      prepare(content);
      settle_();
    }
    QPixmap shot = root.grab();
    if (drawOver) drawOver(shot, content, layout);
    save(shot, screen, layout.name);
  }
}

void ScreenPictures::save(const QPixmap& picture, const QString& screen, const QString& layout) {
  const QString path = QDir(directory_).filePath(QStringLiteral("%1_%2_%3.png").arg(screen, layout, language_));
  if (picture.isNull() || !picture.save(path, "PNG", kPngQuality)) {
    std::fprintf(stderr, "Could not write %s\n", qPrintable(path));
    failed_ = true;
  }
}

void settlePictures(NetworkImageLoader& loader) {
  QElapsedTimer waited;
  waited.start();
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
  pictures_.picture(screen, false, make, prepare, [this, &dialog](QPixmap& shot, QWidget* page, const PreviewLayout& layout) {
    std::unique_ptr<QDialog> shown(dialog(page));
    shown->setAttribute(Qt::WA_DontShowOnScreen);
    shown->show();
    // The dialog keeps the size it gives itself, within the window.
    shown->resize(qMin(shown->width(), layout.size.width() - 40), qMin(shown->height(), layout.size.height() - 60));
    settlePictures(loader_);
    QPainter painter(&shot);
    painter.fillRect(QRect(QPoint(), shot.size() / shot.devicePixelRatio()), QColor(0, 0, 0, 110));
    const QPixmap box = shown->grab();
    const QSize boxSize = box.size() / box.devicePixelRatio();
    painter.drawPixmap((layout.size.width() - boxSize.width()) / 2, (layout.size.height() - boxSize.height()) / 2, box);
  });
}

}  // namespace tessora::ui
