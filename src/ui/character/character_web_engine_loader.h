#pragma once

// Finds and loads the character editor's web engine plugin, once, on first use. Where the build has
// no web engine, or the plugin cannot be loaded here, there is none and the Character section shows
// its fallback card.

#include <QString>

namespace tessora::ui {

class CharacterWebEngine;

// Whether this build comes with the web engine plugin at all.
bool characterWebEngineBuilt();
// The engine; null when there is none. Loading it loads QtWebEngine: call it only when the editor
// is about to be shown.
CharacterWebEngine* characterWebEngine();
// Looks in `folder` before the program's own plugin folders (tests run from their own folder).
void setCharacterWebEnginePluginFolder(const QString& folder);

}  // namespace tessora::ui
