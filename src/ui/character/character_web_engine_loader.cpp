#include "ui/character/character_web_engine_loader.h"

#include "services/startup_diagnostics.h"
#include "ui/character/character_web_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

namespace tessora::ui {

namespace {

QString& extraFolder() {
  static QString folder;
  return folder;
}

#ifdef TESSORA_CHARACTER_WEB_PLUGIN
// Next to the application library (lib/<plugins>, beside bin/), and in a macOS bundle's PlugIns.
QStringList pluginFolders() {
  QStringList folders;
  if (!extraFolder().isEmpty()) folders << extraFolder();
  const QDir program(QCoreApplication::applicationDirPath());
  folders << program.absoluteFilePath(QStringLiteral("../lib/" TESSORA_PLUGIN_FOLDER));
#ifdef Q_OS_MACOS
  folders << program.absoluteFilePath(QStringLiteral("../PlugIns/" TESSORA_PLUGIN_FOLDER));
#endif
  return folders;
}

CharacterWebEngine* loadEngine() {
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
