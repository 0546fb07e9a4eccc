/*
 * Decides whether the arguments ask only for information and builds the text to print for it.
 * Nothing here touches a window or service, so the caller can answer before the application
 * exists. informationRequest checks for help before version. helpText assembles one usage
 * paragraph and then one two-line entry per switch, taking the switch names from the same
 * constants that the rest of the program matches against.
 */
#include "host/command_line_info.h"

#include "main/app_entry.h"
#include "services/launch_arguments.h"

namespace tessora::host {

InformationRequest informationRequest(const QStringList& arguments) {
  // Help is checked before version, so "--version --help" prints the help and not the version.
  if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
    return InformationRequest::help;
  }
  if (arguments.contains(QStringLiteral("--version"))) return InformationRequest::version;
  return InformationRequest::none;
}

QString versionText(const QString& version) { return version + QLatin1Char('\n'); }

QString helpText(const QString& programName) {
  // Each entry puts the switch on one line indented two spaces and its meaning on the next,
  // indented six: "  --version\n      print the version and exit\n".
  const auto line = [](const QString& name, const char* meaning) {
    return QStringLiteral("  %1\n      %2\n").arg(name, QLatin1String(meaning));
  };
  // %1 becomes programName, so the usage line names the program as it was called.
  QString text = QStringLiteral("Usage: %1 [SWITCH]... [LINK]...\n"
                                "Starts Tessora Launcher. A tessora:// link opens the game or friend invitation it\n"
                                "carries; while the launcher already runs, a start hands its links over to it and\n"
                                "brings its window to the front.\n\n"
                                "Switches:\n")
                     .arg(programName);
  text += line(QLatin1String(launch_switch::kMessengerWindow), "run as the stand-alone messenger window");
  text += line(QLatin1String(launch_switch::kDialogId) + QStringLiteral("=ID"),
               "the messenger dialog to open (an integer)");
  text += line(QLatin1String(launch_switch::kNotificationWindow),
               "run as a notification card (started by the launcher itself)");
  text += line(QLatin1String(launch_switch::kNotificationFile) + QStringLiteral("=PATH"),
               "the notification's file, read and deleted by the card");
  text += line(QLatin1String(launch_switch::kBootstrapReadyFile) + QStringLiteral("=PATH"),
               "write a readiness file once the first frame is drawn");
  // This switch takes its directory as the following argument, so the help shows a space after it
  // instead of "=".
  text += line(QLatin1String(kRenderScreensSwitch) + QStringLiteral(" DIR"),
               "draw every screen with sample data to PNG files in DIR, then exit");
  text += line(QLatin1String(kRenderLanguagesSwitch) + QStringLiteral("=CODES"),
               "with it: the languages to draw (\"uk,de\" or \"all\"; default en,uk); clipped-texts.txt lists cut-off texts");
  text += line(QLatin1String(kRenderOnlySwitch) + QStringLiteral("=SCREENS"),
               "with it: draw only these screens (\"login,friends\")");
  text += line(QLatin1String(kRenderFontScaleSwitch) + QStringLiteral("=FACTOR"),
               "with it: draw as on a desktop whose interface font is FACTOR times the usual size (1 to 2)");
  text += line(QStringLiteral("--version"), "print the version and exit");
  text += line(QStringLiteral("-h, --help"), "print this help and exit");
  return text;
}

}  // namespace tessora::host
