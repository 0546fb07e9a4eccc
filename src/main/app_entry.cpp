/*
 * Starts the launcher application, or renders its screens to image files when asked.
 * `runLauncherApplication` sets the application identity and checks the render switches. Render
 * mode validates languages, screen names and font scale, then draws and exits, with code 2 for bad
 * input. Otherwise a LauncherProcess is started detached and the Qt event loop runs.
 */
#include "main/app_entry.h"

#include "l10n/language_codes.h"

#include "main/launcher_process.h"
#include "utils/detached_task.h"
#include "services/launch_arguments.h"
#include "services/startup_diagnostics.h"
#include "ui/preview/launcher_screen_renderer.h"
#include "ui/preview/screen_pictures.h"
#include "ui/theme/launcher_theme.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace tessora {

namespace {

// "--render-screens DIR" (or "--render-screens=DIR"): draws every screen to PNG files and ends.
std::optional<QString> renderScreensDirectory(const QStringList& arguments) {
  // The joined "=DIR" form is tried first, then the separate next argument. A trailing switch
  // yields an empty directory and so the usage message.
  if (auto value = argumentValue(arguments, QLatin1String(kRenderScreensSwitch))) return value;
  const qsizetype at = arguments.indexOf(QLatin1String(kRenderScreensSwitch));
  if (at < 0) return std::nullopt;
  return at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

}  // namespace

int runLauncherApplication(const QStringList& arguments, LauncherHost host) {
  StartupDiagnostics::initialize(arguments);
  // A QApplication is required, not just any core application.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    StartupDiagnostics::record(QStringLiteral("No application object: the launcher cannot start"));
    return 1;
  }
  QApplication::setApplicationName(QStringLiteral("Tessora"));
  QApplication::setOrganizationName(QStringLiteral("Tessora"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tessora-launcher"));

  if (const auto directory = renderScreensDirectory(arguments)) {
    if (directory->trimmed().isEmpty()) {
      std::fprintf(stderr, "usage: tessora-launcher --render-screens DIR\n");
      return 2;
    }
    // Without a language switch, only English and Ukrainian are drawn.
    QStringList languages{QStringLiteral("en"), QStringLiteral("uk")};
    if (const auto picked = argumentValue(arguments, QLatin1String(kRenderLanguagesSwitch))) {
      // "all" takes every supported code. Otherwise each comma-separated entry is trimmed and must
      // be a supported code.
      languages = picked->trimmed() == QLatin1String("all") ? supportedLanguageCodes()
                                                             : picked->split(QLatin1Char(','), Qt::SkipEmptyParts);
      for (QString& code : languages) code = code.trimmed();
      for (const QString& code : std::as_const(languages)) {
        if (!supportedLanguageCodes().contains(code)) {
          std::fprintf(stderr, "unknown language %s (known: %s)\n", qPrintable(code),
                       qPrintable(supportedLanguageCodes().join(QLatin1Char(','))));
          return 2;
        }
      }
    }
    QStringList screens;
    if (const auto only = argumentValue(arguments, QLatin1String(kRenderOnlySwitch))) {
      screens = only->split(QLatin1Char(','), Qt::SkipEmptyParts);
      for (QString& screen : screens) screen = screen.trimmed();
    }
    if (const auto factor = argumentValue(arguments, QLatin1String(kRenderFontScaleSwitch))) {
      bool ok = false;
      const double scale = factor->toDouble(&ok);
      // The scale must be at least 1.0 and no more than the theme's largest text scale.
      if (!ok || scale < 1.0 || scale > ui::LauncherTheme::kLargestTextScale) {
        std::fprintf(stderr, "%s takes a factor from 1 to %g\n", kRenderFontScaleSwitch, ui::LauncherTheme::kLargestTextScale);
        return 2;
      }
      ui::useInterfaceFontScale(scale);
    }
    return renderLauncherScreens(*directory, languages, screens);
  }

  // Start-up runs detached, so the event loop starts without waiting for it.
  LauncherProcess process(arguments, host);
  // What escapes the start-up is recorded as "Unhandled root-zone error" and the process goes on.
  startDetached(process.run(), QStringLiteral("launcher start-up"));
  return QApplication::exec();
}

}  // namespace tessora

extern "C" int tessoraAppMain(int argc, char** argv) {
  std::unique_ptr<QApplication> owned;
  // An existing application object is reused. One created here lives until the event loop returns.
  if (!QCoreApplication::instance()) owned = std::make_unique<QApplication>(argc, argv);
  // Drops the program name before handing the arguments on.
  return tessora::runLauncherApplication(QCoreApplication::arguments().mid(1), tessora::LauncherHost{});
}
