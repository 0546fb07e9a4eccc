#pragma once

// The embedded web view of the character editor, as the launcher sees it. The web engine itself
// lives in a plugin (tessora_character_web) that is loaded when the Character section first opens,
// so a launcher that never shows the editor never loads the engine. What the page does is reported
// through the hooks; every decision (where it may go, what a message means) stays on this side.
//
// This header is shared with the plugin: plain virtual classes and callbacks only, no signals.

#include "ui/character/character_web_rules.h"

#include <QJsonValue>
#include <QUrl>
#include <QWidget>
#include <QtPlugin>

#include <functional>

namespace tessora::ui {

struct CharacterWebViewHooks {
  // Asked before every navigation and new-window request; `openOutside` receives the address when
  // the answer is CharacterNavigationDecision::openOutside.
  std::function<CharacterNavigationDecision(const QUrl& target, CharacterNavigationKind kind, bool mainFrame)> navigation;
  std::function<void(const QUrl& target)> openOutside;
  // A "TessoraCharacterFlow" message and the address of the page that was shown when it arrived.
  std::function<void(const QUrl& page, const QJsonValue& message)> message;
  // Loading progress 0..100; a load that ended (false: failed or stopped).
  std::function<void(int percent)> progress;
  std::function<void(bool ok)> finished;
  // The page's process ended unexpectedly (crashed, killed, out of memory).
  std::function<void()> pageProcessEnded;
};

// The view. Its storage (cookies, cache, local storage) lives in memory only and goes with it.
class CharacterWebView : public QWidget {
 public:
  using QWidget::QWidget;
  ~CharacterWebView() override = default;

  // `address` carries the user's token: it is given to the engine and nowhere else.
  virtual void load(const QUrl& address) = 0;
  virtual void reload() = 0;
  // Runs `script` in a world of its own (the page's DOM, not its scripts' variables); failures are
  // ignored.
  virtual void runScript(const QString& script) = 0;
};

class CharacterWebEngine {
 public:
  virtual ~CharacterWebEngine() = default;
  virtual CharacterWebView* createView(CharacterWebViewHooks hooks, QWidget* parent) = 0;
};

}  // namespace tessora::ui

#define TESSORA_CHARACTER_WEB_ENGINE_IID "org.tessora.launcher.CharacterWebEngine/1"
Q_DECLARE_INTERFACE(tessora::ui::CharacterWebEngine, TESSORA_CHARACTER_WEB_ENGINE_IID)
