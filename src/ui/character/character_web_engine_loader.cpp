#include "ui/character/character_web_engine_loader.h"

#include "services/startup_diagnostics.h"
#include "ui/character/character_web_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace tessora::ui {

namespace {

QString& extraFolder() {
  static QString folder;
  return folder;
}

#ifdef TESSORA_CHARACTER_WEB_PLUGIN
// The folder of the file this code was loaded from: the application library in the launcher (a test
// program that has the code built in finds no plugin beside itself, and shows the fallback card).
QString codeFolder() {
#ifdef Q_OS_UNIX
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&characterWebEngine), &info) != 0 && info.dli_fname) {
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  }
  return {};
#else
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../lib"));
#endif
}

// Beside the application library (lib/<plugins>), and in a macOS bundle's PlugIns.
QStringList pluginFolders() {
  QStringList folders;
  if (!extraFolder().isEmpty()) folders << extraFolder();
  const QString library = codeFolder();
  if (!library.isEmpty()) folders << QDir(library).absoluteFilePath(QStringLiteral(TESSORA_PLUGIN_FOLDER));
#ifdef Q_OS_MACOS
  folders << QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../PlugIns/" TESSORA_PLUGIN_FOLDER));
#endif
  return folders;
}

CharacterWebEngine* loadEngine() {
  if (!webEngineMayStartHere()) {
    StartupDiagnostics::record(QStringLiteral(
        "The character editor's web engine is not started: it cannot run as root unless its sandbox is "
        "switched off (QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox)."));
    return nullptr;
  }
  QString problems;
  for (const QString& folder : pluginFolders()) {
    auto* loader = new QPluginLoader(QDir(folder).absoluteFilePath(QStringLiteral(TESSORA_CHARACTER_WEB_PLUGIN)),
                                     QCoreApplication::instance());
    if (QObject* instance = loader->instance()) {
      if (auto* engine = qobject_cast<CharacterWebEngine*>(instance)) return engine;
      loader->unload();
    }
    problems += QStringLiteral(" ") + loader->errorString();
    delete loader;
  }
  StartupDiagnostics::record(QStringLiteral("The character editor's web engine is unavailable:") + problems);
  return nullptr;
}
#endif

}  // namespace

bool webEngineMayStart(bool runsAsRoot, const QByteArray& disableSandbox, const QByteArray& chromiumFlags) {
  if (!runsAsRoot) return true;
  if (disableSandbox.trimmed() == "1") return true;
  return chromiumFlags.simplified().split(' ').contains("--no-sandbox");
}

bool webEngineMayStartHere() {
#ifdef Q_OS_LINUX
  return webEngineMayStart(geteuid() == 0, qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
#else
  return true;  // the sandbox's refusal of root is Linux's
#endif
}

bool characterWebEngineBuilt() {
#ifdef TESSORA_CHARACTER_WEB_PLUGIN
  return true;
#else
  return false;
#endif
}

CharacterWebEngine* characterWebEngine() {
#ifdef TESSORA_CHARACTER_WEB_PLUGIN
  // Loaded once and kept: the web engine cannot be unloaded from a running process.
  static CharacterWebEngine* const engine = loadEngine();
  return engine;
#else
  return nullptr;
#endif
}

void setCharacterWebEnginePluginFolder(const QString& folder) { extraFolder() = folder; }

}  // namespace tessora::ui
