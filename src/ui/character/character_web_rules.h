#pragma once

// The rules of the embedded character editor, kept apart from the web engine so they are tested
// without it: where the page may go, what its messages mean, and the size it is told.

#include <QJsonValue>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace tessora::ui {

// How a navigation came about, as the web engine reports it.
enum class CharacterNavigationKind {
  linkClicked,
  typed,
  formSubmitted,
  backForward,
  reload,
  redirect,
  other,
  // The page asks for a new window or tab: after a click (user) or by itself (script).
  newWindowByUser,
  newWindowByScript,
};

enum class CharacterNavigationDecision {
  stay,         // the editor loads it
  openOutside,  // not in the editor: the system browser (or mail program) gets it
  refuse,       // nowhere
};

// Where the editor lives: the website's origin (scheme, host, port) and its path, taken from the
// editor's own address (everything before the page's last path segment and the language segment
// is the website's). Navigation stays inside it.
class CharacterSite {
 public:
  // `website` is the website's base address (its path may be empty).
  explicit CharacterSite(const QUrl& website);

  bool contains(const QUrl& address) const;

 private:
  QString scheme_;
  QString host_;
  int port_ = -1;
  QStringList pathSegments_;
};

// Main-frame navigations stay on the website; a link the user follows elsewhere, or a new window
// they open, goes to the system browser (http, https) or mail program (mailto); everything else is
// refused. Frames inside the page are the engine's business.
CharacterNavigationDecision decideCharacterNavigation(const CharacterSite& site, const QUrl& target,
                                                      CharacterNavigationKind kind, bool mainFrame);

enum class CharacterFlowAction { done, skip };

// A message of the page's "TessoraCharacterFlow" handler: an object with "action", or a text holding
// such an object. Only "done" and "skip" mean something.
std::optional<CharacterFlowAction> characterFlowAction(const QJsonValue& message);

// The name under which the page finds the handler (window.TessoraCharacterFlow.postMessage).
inline constexpr char kCharacterFlowHandler[] = "TessoraCharacterFlow";

// The view's size as the page is told it, in whole pixels. An unforced update is skipped when neither
// dimension changed by a pixel or more; sizes that are not finite or not positive are ignored; a size
// seen before the view exists is held back until it does.
class CharacterSizeRelay {
 public:
  // The size to send now, if any.
  std::optional<QSize> offer(const QSizeF& size, bool forced);
  // The view now exists: the size held back, if any, to send.
  std::optional<QSize> viewCreated();
  bool hasView() const { return hasView_; }

 private:
  std::optional<QSize> send(const QSizeF& size, bool forced);

  bool hasView_ = false;
  std::optional<QSizeF> held_;
  std::optional<QSizeF> lastSent_;
};

// The script that hands the size to the page: the root element's "--tessora-launcher-width" and
// "--tessora-launcher-height" in px, then a "resize" event.
QString characterSizeScript(const QSize& size);

}  // namespace tessora::ui
