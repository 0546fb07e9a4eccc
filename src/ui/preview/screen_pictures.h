#pragma once

// Writes pictures of screens for review: each screen is made inside the launcher's window frame in
// the wide (1440 × 810) and the narrow (800 × 700) layout, drawn offscreen and saved as
// <screen>_<layout>_<language>.png. Each picture is also searched for cut-off text: a label or button
// on screen whose text does not fit its space is added to the clipping report.

#include "state/account.h"

#include <QCoroTask>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace tessora::ui {

// Runs a task to its end (or gives up after `limitMs`), keeping the event loop turning. A failed
// task ends the wait too: the pictures show what the screens show, a failed step included.
void runToEnd(QCoro::Task<void> task, int limitMs = 10000);

struct PreviewLayout {
  QString name;
  QSize size;
  bool wide;
};

class ScreenPictures {
 public:
  // `settle` lets the made screen finish what it started (layouts, posted events, pictures).
  ScreenPictures(QString directory, QString language, std::function<void()> settle);

  // Makes the screen for each layout, lets `prepare` act on it and `drawOver` paint over the
  // picture (a dialog over the dimmed screen), and saves it.
  void picture(const QString& screen, bool dark, const std::function<QWidget*(bool wide)>& make,
               const std::function<void(QWidget*)>& prepare = {},
               const std::function<void(QPixmap&, QWidget* screen, const PreviewLayout&)>& drawOver = {});

  void save(const QPixmap& picture, const QString& screen, const QString& layout);
  bool failed() const { return failed_; }

 private:
  QString directory_;
  QString language_;
  std::function<void()> settle_;
  bool failed_ = false;
};

class NetworkImageLoader;

// Lets posted events and layouts run, and the pictures of `loader` arrive (for at most two seconds).
void settlePictures(NetworkImageLoader& loader);

// Pictures of pages that show network pictures: each page is made for the layout, settled until its
// pictures are in, and a question may be drawn over the dimmed page.
class PagePictures {
 public:
  PagePictures(QString directory, QString language, NetworkImageLoader& loader);

  void picture(const QString& screen, const std::function<QWidget*(bool wide)>& make,
               const std::function<void(QWidget*)>& prepare = {},
               const std::function<QDialog*(QWidget* page)>& dialog = {});
  bool failed() const { return pictures_.failed(); }

 private:
  NetworkImageLoader& loader_;
  ScreenPictures pictures_;
};

// A new account in `language`, signed in through the auth stand-in of `options` as the preview player;
// throws std::runtime_error when the sign-in fails.
std::unique_ptr<Account> signedInPreviewAccount(PlatformBootstrap& platform, const SessionOptions& options,
                                                const QString& language);

// The screens to draw (names without layout and language); empty draws every screen.
QStringList& screenSelection();
bool screenSelected(const QString& screen);

// Sets the application font to what a desktop whose interface font is `scale` times the size the
// layouts were drawn for gives (1: as designed), so the pictures show the text grown with it.
void useInterfaceFontScale(qreal scale);

// Every cut-off text the pictures of this process found, one line each:
// "<screen>_<layout>_<language>: <widget> \"<text>\" needs <n> px, has <m>".
QStringList& clippingReport();

// The texts under `root` that are shown but do not fit: single-line labels wider or lower than their
// space, wrapped labels taller than theirs, buttons narrower than their text or lower than a line. Each entry names the widget,
// the text and the space it needs and has.
QStringList clippedTexts(const QWidget* root);

}  // namespace tessora::ui
