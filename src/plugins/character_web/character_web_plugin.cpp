// The character editor's view on QtWebEngine. Its profile is off the record (cookies, cache and local
// storage in memory only) and belongs to the view, so a sign-out, which takes the view away, takes
// the website's session with it. The page reaches the launcher through window.TessoraCharacterFlow,
// a web channel object; whether a message counts, and where the page may go, is decided by the
// launcher through the hooks.
#include "ui/character/character_web_engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QOpenGLContext>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#if QT_CONFIG(opengl)
// QtGui's global share context, which the web engine draws with. A program that links the engine gets
// it made when its application object is created (the engine asks for Qt::AA_ShareOpenGLContexts
// before that); this plugin is loaded later, so it makes the context itself before the first view.
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);
#endif

namespace tessora::ui {

namespace {

void ensureSharedGraphicsContext() {
#if QT_CONFIG(opengl)
  if (qt_gl_global_share_context()) return;
  // Kept for the rest of the process, as the application object keeps its own.
  auto* context = new QOpenGLContext(QCoreApplication::instance());
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  qt_gl_set_global_share_context(context);
#endif
}

}  // namespace

// The object behind window.TessoraCharacterFlow.
class CharacterFlowEndpoint : public QObject {
  Q_OBJECT

 public:
  explicit CharacterFlowEndpoint(std::function<void(const QJsonValue&)> received, QObject* parent)
      : QObject(parent), received_(std::move(received)) {}

  Q_INVOKABLE void postMessage(const QJsonValue& message) {
    if (received_) received_(message);
  }

 private:
  std::function<void(const QJsonValue&)> received_;
};

namespace {

CharacterNavigationKind navigationKind(QWebEnginePage::NavigationType type) {
  switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return CharacterNavigationKind::linkClicked;
    case QWebEnginePage::NavigationTypeTyped: return CharacterNavigationKind::typed;
    case QWebEnginePage::NavigationTypeFormSubmitted: return CharacterNavigationKind::formSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return CharacterNavigationKind::backForward;
    case QWebEnginePage::NavigationTypeReload: return CharacterNavigationKind::reload;
    case QWebEnginePage::NavigationTypeRedirect: return CharacterNavigationKind::redirect;
    case QWebEnginePage::NavigationTypeOther: break;
  }
  return CharacterNavigationKind::other;
}

class CharacterWebPage : public QWebEnginePage {
 public:
  CharacterWebPage(QWebEngineProfile* profile, const CharacterWebViewHooks& hooks, QObject* parent)
      : QWebEnginePage(profile, parent), hooks_(hooks) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!hooks_.navigation) return false;
    const CharacterNavigationDecision decision = hooks_.navigation(url, navigationKind(type), isMainFrame);
    if (decision == CharacterNavigationDecision::openOutside && hooks_.openOutside) hooks_.openOutside(url);
    return decision == CharacterNavigationDecision::stay;
  }

  // The engine would log these; they can quote the page's address, which carries the token.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  const CharacterWebViewHooks& hooks_;
};

// The page's side of the handler: window.TessoraCharacterFlow.postMessage(message) hands the message
// to the launcher once the channel is up (messages sent earlier wait for it).
QString bridgeScript() {
  QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!channelScript.open(QIODevice::ReadOnly)) return {};
  const QString name = QString::fromLatin1(kCharacterFlowHandler);
  return QString::fromUtf8(channelScript.readAll()) +
         QStringLiteral(
             "\n(function(){if(typeof qt==='undefined'||!qt.webChannelTransport)return;"
             "var waiting=[],target=null;"
             "function deliver(m){if(target)target.postMessage(m);else waiting.push(m);}"
             "var handler=Object.freeze({postMessage:function(m){deliver(m===undefined?null:m);}});"
             "Object.defineProperty(window,'%1',{value:handler,writable:false,configurable:false});"
             "new QWebChannel(qt.webChannelTransport,function(channel){target=channel.objects['%1'];"
             "waiting.splice(0).forEach(deliver);});})();")
             .arg(name);
}

class QtCharacterWebView : public CharacterWebView {
 public:
  QtCharacterWebView(CharacterWebViewHooks hooks, QWidget* parent) : CharacterWebView(parent), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("character_web_view"));
    // No storage name: off the record.
    profile_ = new QWebEngineProfile(this);
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    page_ = new CharacterWebPage(profile_, hooks_, this);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

    auto* channel = new QWebChannel(page_);
    channel->registerObject(QString::fromLatin1(kCharacterFlowHandler),
                            new CharacterFlowEndpoint(
                                [this](const QJsonValue& message) {
                                  if (hooks_.message) hooks_.message(page_->url(), message);
                                },
                                channel));
    page_->setWebChannel(channel, QWebEngineScript::MainWorld);
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("tessora-character-flow"));
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(bridgeScript());
    page_->scripts().insert(bridge);

    QObject::connect(page_, &QWebEnginePage::loadProgress, this, [this](int percent) {
      if (hooks_.progress) hooks_.progress(percent);
    });
    QObject::connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
      if (hooks_.finished) hooks_.finished(ok);
    });
    QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, this,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                       if (status != QWebEnginePage::NormalTerminationStatus && hooks_.pageProcessEnded) {
                         hooks_.pageProcessEnded();
                       }
                     });
    QObject::connect(page_, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
      // Never opened inside the launcher: a request not taken up is refused.
      const CharacterNavigationKind kind = request.isUserInitiated() ? CharacterNavigationKind::newWindowByUser
                                                                     : CharacterNavigationKind::newWindowByScript;
      const QUrl target = request.requestedUrl();
      if (hooks_.navigation && hooks_.navigation(target, kind, true) == CharacterNavigationDecision::openOutside &&
          hooks_.openOutside) {
        hooks_.openOutside(target);
      }
    });

    view_ = new QWebEngineView(this);
    view_->setPage(page_);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
  }

  ~QtCharacterWebView() override {
    // The page goes before its profile, as the engine requires.
    delete view_;
    delete page_;
    delete profile_;
  }

  void load(const QUrl& address) override { page_->load(address); }
  void reload() override { page_->triggerAction(QWebEnginePage::ReloadAndBypassCache); }
  void runScript(const QString& script) override { page_->runJavaScript(script, QWebEngineScript::ApplicationWorld); }

 private:
  CharacterWebViewHooks hooks_;
  QWebEngineProfile* profile_ = nullptr;
  CharacterWebPage* page_ = nullptr;
  QWebEngineView* view_ = nullptr;
};

}  // namespace

class CharacterWebEnginePlugin : public QObject, public CharacterWebEngine {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID TESSORA_CHARACTER_WEB_ENGINE_IID)
  Q_INTERFACES(tessora::ui::CharacterWebEngine)

 public:
  CharacterWebView* createView(CharacterWebViewHooks hooks, QWidget* parent) override {
    ensureSharedGraphicsContext();
    return new QtCharacterWebView(std::move(hooks), parent);
  }
};

}  // namespace tessora::ui

#include "character_web_plugin.moc"
