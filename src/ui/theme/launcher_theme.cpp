/*
 * Builds the launcher's look and applies it. applyTo sets a palette, loads the bundled fonts,
 * registers the root widget and gives it one generated style sheet: kRules, with each @name@
 * placeholder replaced by a palette colour or a size, followed by rules generated for every tone
 * in kTones. Sizes are scaled by textScale, which is derived from the application font and cached
 * until that font changes. An application-level event filter reapplies the font and the sheet to
 * all registered roots whenever the scale changes. Widgets select their rules through the
 * tessoraRole and tone dynamic properties, which are set through setStyleProperty and followed by
 * a repolish. The file also draws glyph icons from the icon font and the wordmark logo, and caches
 * both in QPixmapCache.
 */
#include "ui/theme/launcher_theme.h"

#include "ui/widgets/focus_ring.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QPointer>
#include <QResource>
#include <QScreen>
#include <QStyle>
#include <QSvgRenderer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

// Q_INIT_RESOURCE must be used outside any namespace; calling it also keeps the linker from dropping
// the pictures and fonts out of the static library.
static void initUiResources() { Q_INIT_RESOURCE(ui); }
static void initFontResources() { Q_INIT_RESOURCE(tessora_fonts); }

namespace {

// Registers a bundled font straight from the library's resources: the resource is stored uncompressed,
// so the font database reads the mapped bytes instead of a heap copy of the file.
int addBundledFont(const QString& path) {
  const QResource resource(path);
  // Registering from mapped bytes needs the uncompressed data. A missing or compressed resource
  // falls back to registering by path, and then the font database reads and decompresses the file
  // itself.
  if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
    return QFontDatabase::addApplicationFont(path);
  }
  // fromRawData does not copy, so the byte array points straight into the resource data compiled
  // into the binary.
  return QFontDatabase::addApplicationFontFromData(
      QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
}

}  // namespace

namespace tessora::ui {

namespace {

// This is the process-wide switch behind animationsEnabled; setAnimationsEnabled is the only code
// that changes it.
bool animationsOn = true;

// This is the family name the icon font registers under. hasIconFont checks for it, and
// glyphPixmap draws with it.
const QString kIconFamily = QStringLiteral("Material Icons");

// toneRules generates rules only for the tones listed here; a tone missing from this list would
// get no chip, badge, text, banner or progress colours.
constexpr Tone kTones[] = {Tone::neutral, Tone::success, Tone::caution, Tone::warning,
                           Tone::danger,  Tone::info,    Tone::development, Tone::active};

// The returned string is the value of the "tone" property that the generated selectors match.
// Neutral, and any value not listed, maps to "neutral".
const char* toneName(Tone tone) {
  switch (tone) {
    case Tone::success: return "success";
    case Tone::caution: return "caution";
    case Tone::warning: return "warning";
    case Tone::danger: return "danger";
    case Tone::info: return "info";
    case Tone::development: return "development";
    case Tone::active: return "active";
    case Tone::neutral: break;
  }
  return "neutral";
}

// The result is "#rrggbb" with no alpha; the chip fill uses HexArgb instead, to keep its
// transparency.
QString rgb(QRgb value) { return QColor(value).name(); }

// The rules of the one style sheet, by role. "@name@" stands for a colour of the palette or a size;
// see styleSheetText. The first rule names the launcher's fonts for every widget: a page built on its
// own and put into the window later would otherwise keep the system's font family.
const char kRules[] = R"(
QWidget { font-family: @fontFamilies@; }
QLineEdit[tessoraField="true"] {
  background: @surface@; color: @fieldText@; border: none; border-radius: @fieldRadius@px;
  padding: 0 @space:large@px; min-height: @fieldHeight@px; font-size: @text:bodyLarge@px;
  selection-background-color: @seed@; }
QLineEdit[tessoraField="true"][invalid="true"] { border: 1px solid @error@; }
QLabel[tessoraRole="fieldError"] { color: @error@; font-size: @text:caption@px; padding-left: @space:comfortable@px; }
QLabel[tessoraRole="fieldError"][onDark="true"] { color: @errorOnDark@; }
QPushButton[tessoraRole="filled"] {
  background: @topBar@; color: @onDark@; border: none; border-radius: @radius:control@px;
  min-width: @buttonMinWidth@px; min-height: @buttonMinHeight@px; padding: 0 @space:extraWide@px;
  font-size: @text:bodyLarge@px; font-weight: 700; }
QPushButton[tessoraRole="filled"]:hover { background: @topBarHover@; }
QPushButton[tessoraRole="filled"]:pressed { background: @accentPressed@; }
QPushButton[tessoraRole="filled"]:disabled { background: @disabled@; color: @disabledOnFill@; }
QPushButton[tessoraRole="outlined"] {
  background: transparent; color: @fieldText@; border: 1.5px solid @fieldText@; border-radius: @radius:control@px;
  min-width: @buttonMinWidth@px; min-height: @buttonMinHeight@px; padding: 0 @space:extraWide@px;
  font-size: @text:bodyLarge@px; font-weight: 700; }
QPushButton[tessoraRole="outlined"][compact="true"] { min-width: 0; padding: 0 @space:regular@px; }
QPushButton[tessoraRole="outlined"]:hover { background: rgba(0,0,0,0.05); }
QPushButton[tessoraRole="filled"][iconOnly="true"], QPushButton[tessoraRole="outlined"][iconOnly="true"] {
  min-width: @buttonMinHeight@px; max-width: @buttonMinHeight@px; min-height: @buttonMinHeight@px;
  max-height: @buttonMinHeight@px; padding: 0; }
QPushButton[tessoraRole="outlined"][onDark="true"] { color: @onDark@; border-color: rgba(255,255,255,0.75); }
QPushButton[tessoraRole="outlined"][onDark="true"]:hover { background: rgba(255,255,255,0.10); }
QPushButton[tessoraRole="link"] {
  background: transparent; border: none; color: @seed@; font-weight: 700; padding: 0 @space:hairline@px; }
QPushButton[tessoraRole="link"][onDark="true"] { color: @linkOnDark@; }
QPushButton[tessoraRole="link"]:hover { text-decoration: underline; }
QPushButton[tessoraRole="link"]:disabled { color: @textFaint@; }
QComboBox[tessoraRole="picker"] {
  background: rgba(255,255,255,0.14); color: @onDark@; border: 1px solid rgba(255,255,255,0.35);
  border-radius: @radius:chip@px; padding: @space:narrow@px @space:regular@px; min-height: @pickerHeight@px; font-size: @text:body@px; }
QComboBox[tessoraRole="picker"] QAbstractItemView {
  background: @surface@; color: @fieldText@; selection-background-color: @pickerSelection@;
  selection-color: @fieldText@; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }

QLabel[tessoraRole="text"] { color: @text@; background: transparent; }
QLabel[tessoraRole="textSoft"] { color: @textSoft@; background: transparent; }
QLabel[tessoraRole="textMuted"] { color: @textMuted@; background: transparent; }
QLabel[tessoraRole="textHint"] { color: @fieldHint@; background: transparent; }
QLabel[tessoraRole="textDanger"] { color: @error@; background: transparent; }
QLabel[tessoraRole="plainText"] { border: none; background: transparent; }
QLabel[tessoraRole="plainTextMuted"] { border: none; background: transparent; color: @textMuted@; }
QLabel[tessoraRole="textOnDark"] { color: @onDark@; background: transparent; }
QLabel[tessoraRole="textOnDarkBody"] { color: rgba(255,255,255,0.82); }
QLabel[tessoraRole="textOnDarkLabel"] { color: rgba(255,255,255,0.85); }
QLabel[tessoraRole="textOnDarkPrompt"] { color: rgba(255,255,255,0.8); }
QLabel[tessoraRole="textOnDarkQuiet"] { color: rgba(255,255,255,0.78); }
QLabel[tessoraRole="textOnDarkMuted"] { color: @onDarkMuted@; background: transparent; }
QLabel[tessoraRole="linkOnDark"] { color: @linkOnDark@; background: transparent; }
QLabel[tessoraRole="accentOnDark"] { color: @notificationBadge@; background: transparent; }
QLabel[tessoraRole="addressOnDark"] { color: rgba(255,255,255,0.75); text-decoration: underline; }
QLabel[tessoraRole="notificationBody"] { color: @notificationBody@; background: transparent; }
QLabel[tessoraRole="sectionLabel"] { color: @textMuted@; font-size: @text:small@px; font-weight: 700; }
QLabel[tessoraRole="groupTitle"] { color: @textMuted@; padding-left: @space:small@px; }
QLabel[tessoraRole="navGroupTitle"] { color: @fieldHint@; padding: 0 @space:comfortable@px; letter-spacing: 1px; }
QLabel[tessoraRole="sheetTitle"] { color: @text@; padding: 0 @space:sheetSide@px; }
QLabel[tessoraRole="chip"] {
  background: @chipFill@; color: @text@; border: none; border-radius: @radius:chip@px; padding: @space:tight@px @space:medium@px; }
QLabel[tessoraRole="badge"] {
  color: @onDark@; border-radius: @radius:badge@px; padding: @space:hairline@px @space:compact@px; }
QLabel[tessoraRole="letterAvatar"] { border: none; border-radius: 24px; background: @topBar@; color: @onDark@; }
QLabel[tessoraRole="toast"] {
  background: @notificationCard@; color: @onDark@; border-radius: @radius:control@px; padding: @space:regular@px @space:wide@px; }
QLabel[tessoraRole="adviceBox"] {
  color: rgba(255,255,255,0.88); background: rgba(255,255,255,0.08); border: 1px solid rgba(255,255,255,0.18);
  border-radius: @radius:control@px; padding: @space:regular@px @space:comfortable@px; }
QLabel[tessoraRole="connectionBadge"] {
  background: rgba(249,175,0,0.16); border: 1px solid rgba(249,175,0,0.55); border-radius: 30px; }
QLabel[tessoraRole="authBadge"] { background: rgba(249,175,0,0.9); border-radius: 24px; }

QFrame[tessoraRole="card"] {
  background: @surface@; border: 1px solid @border@; border-radius: @radius:panel@px; }
QFrame[tessoraRole="choiceCard"] {
  background: @surface@; border: 1px solid @border@; border-radius: @radius:card@px; }
QFrame[tessoraRole="choiceCard"]:hover { border-color: @accentSelected@; }
QFrame[tessoraRole="warningBox"] {
  background: @warningBackground@; border: 1px solid @warningBorder@; border-radius: @radius:control@px; }
QFrame[tessoraRole="errorPanel"] {
  background: @errorBackground@; border: 1px solid @errorBorder@; border-radius: @radius:control@px; }
QDialog[tessoraRole="viewerDialog"] { background: @viewer@; }
QPushButton[tessoraRole="viewerButton"] {
  background: @viewerControl@; color: @onDark@; border: none; border-radius: 20px; min-width: 40px; min-height: 40px;
  padding: 0 @space:medium@px; }
QPushButton[tessoraRole="viewerButton"]:hover { background: @viewerControlHover@; }
QPushButton[tessoraRole="viewerButton"]:disabled { background: transparent; }
QDialog[tessoraRole="pageDialog"] { background: @page@; }
QDialog[tessoraRole="sheetDialog"] { background: @surface@; }
QWidget[tessoraRole="backdrop"] { background: rgba(16, 12, 30, 0.45); }
QPlainTextEdit[tessoraRole="report"] {
  background: @surfaceSunken@; color: @text@; border: none; border-radius: @radius:control@px; padding: @space:medium@px; }
QWidget[tessoraRole="frameSeparator"] { background: rgba(0,0,0,0.2); }
QWidget[tessoraRole="frameSeparator"][onDark="true"] { background: rgba(255,255,255,0.35); }
QLabel[tessoraRole="frameCaption"] { color: @text@; }
QLabel[tessoraRole="frameCaption"][onDark="true"] { color: @onDark@; }

QPushButton[tessoraRole="topBarIcon"] { background: transparent; border: none; border-radius: 20px; }
QPushButton[tessoraRole="topBarIcon"]:hover { background: rgba(255,255,255,0.2); }
QPushButton[tessoraRole="closeIcon"] { border: none; border-radius: 20px; background: transparent; }
QPushButton[tessoraRole="closeIcon"]:hover { background: rgba(0,0,0,0.06); }
QPushButton[tessoraRole="folderButton"] { background: @surface@; border: none; border-radius: @radius:card@px; }
QPushButton[tessoraRole="folderButton"]:hover { background: @accentHover@; }
QPushButton[tessoraRole="listRow"] { background: transparent; border: none; border-radius: @radius:control@px; }
QPushButton[tessoraRole="listRow"]:hover { background: @surfaceSunken@; }
QPushButton[tessoraRole="profileRow"] { background: transparent; border: none; border-radius: @radius:card@px; }
QPushButton[tessoraRole="profileRow"]:hover { background: rgba(0,0,0,0.035); }
QPushButton[tessoraRole="navItem"] {
  text-align: left; padding: 0 @space:comfortable@px; border: none; border-radius: @radius:control@px;
  background: transparent; color: @textSoft@; font-size: @text:bodyLarge@px; font-weight: 500; min-height: @navItemHeight@px; }
QPushButton[tessoraRole="navItem"]:hover { background: @surfaceHover@; }
QPushButton[tessoraRole="navItem"][current="true"] { background: @accentSoft@; color: @text@; font-weight: 700; }
QToolButton[tessoraRole="menuItem"] {
  border: none; background: transparent; color: @fieldHint@; font-size: @text:caption@px; font-weight: 700; padding: 0; }
QToolButton[tessoraRole="menuItem"][current="true"] { color: @accentPressed@; }
QPushButton[tessoraRole="signOut"] {
  color: @error@; background: transparent; border: 1.5px solid @errorBorder@; border-radius: @radius:control@px;
  min-height: @signOutHeight@px; font-size: @text:body@px; font-weight: 700; }
QPushButton[tessoraRole="signOut"]:hover { background: @errorBackground@; }
QPushButton[tessoraRole="signOut"]:disabled { color: @disabled@; border-color: @divider@; }
QPushButton[tessoraRole="panelButton"] {
  color: @onDark@; background: rgba(255,255,255,0.12); border: 1px solid rgba(255,255,255,0.4);
  border-radius: @radius:chip@px; padding: @space:small@px @space:comfortable@px; font-size: @text:small@px; font-weight: 700; }
QPushButton[tessoraRole="panelButton"]:hover { background: rgba(255,255,255,0.22); }
QPushButton[tessoraRole="frameButton"], QPushButton[tessoraRole="frameClose"] { border: none; background: transparent; }
QPushButton[tessoraRole="frameButton"]:hover { background: rgba(0,0,0,0.07); }
QPushButton[tessoraRole="frameButton"][onDark="true"]:hover { background: rgba(255,255,255,0.12); }
QPushButton[tessoraRole="frameClose"]:hover { background: @closeHover@; }
QComboBox[tessoraRole="fieldPicker"] {
  background: @surface@; color: @text@; border: none; border-radius: @fieldRadius@px;
  padding: 0 @space:large@px; min-height: @fieldHeight@px; font-size: @text:bodyLarge@px; }
QComboBox[tessoraRole="fieldPicker"]::drop-down { border: none; width: 36px; }
QComboBox[tessoraRole="fieldPicker"] QAbstractItemView { background: @surface@; color: @text@; }

QProgressBar[tessoraRole="progress"] { background: @divider@; border: none; border-radius: @radius:bar@px; }
QProgressBar[tessoraRole="panelProgress"] { background: rgba(255,255,255,0.15); border: none; border-radius: @radius:bar@px; }
QProgressBar[tessoraRole="panelProgress"]::chunk { background: @notificationBadge@; border-radius: @radius:bar@px; }
)";

// The rules that differ by tone only.
QString toneRules() {
  QString rules;
  // Each tone adds five rules, so the eight tones in kTones produce forty rules, all with literal
  // colours.
  for (const Tone tone : kTones) {
    const QString name = QString::fromLatin1(toneName(tone));
    const QString colour = LauncherTheme::toneColour(tone).name();
    rules += QStringLiteral("QLabel[tessoraRole=\"chip\"][tone=\"%1\"] { background: %2; color: %3; }\n")
                 .arg(name, colour, rgb(palette::kTextOnDark));
    // A badge takes its background from the tone; its text colour comes from the shared badge rule
    // in kRules.
    rules += QStringLiteral("QLabel[tessoraRole=\"badge\"][tone=\"%1\"] { background: %2; }\n").arg(name, colour);
    rules += QStringLiteral("QLabel[tessoraRole=\"toneText\"][tone=\"%1\"] { color: %2; background: transparent; }\n")
                 .arg(name, colour);
    // A banner's text is a shade darker than its icon.
    rules += QStringLiteral("QLabel[tessoraRole=\"bannerText\"][tone=\"%1\"] { color: %2; font-size: %3px; }\n")
                 .arg(name, LauncherTheme::toneColour(tone).darker(125).name())
                 .arg(LauncherTheme::pixelSize(TextSize::small));
    // Only the chunk of the bar is tinted per tone; the track colour comes from the plain
    // "progress" rule.
    rules += QStringLiteral("QProgressBar[tessoraRole=\"progress\"][tone=\"%1\"]::chunk {"
                            " background: %2; border-radius: %3px; }\n")
                 .arg(name, colour)
                 .arg(radius::kBar);
  }
  return rules;
}

QString styleSheetText() {
  // Every name here must match a placeholder in kRules. Colours come from the palette; font sizes
  // and control heights go through textSpace so they follow the text scale; radii and spacing are
  // used unscaled.
  const std::pair<const char*, QString> values[] = {
      {"seed", rgb(palette::kSeed)},
      {"page", rgb(palette::kPageBackground)},
      {"topBar", rgb(palette::kTopBar)},
      {"topBarHover", rgb(palette::kTopBarHover)},
      {"accentPressed", rgb(palette::kAccentPressed)},
      {"accentSelected", rgb(palette::kAccentSelected)},
      {"accentSoft", rgb(palette::kAccentSoft)},
      {"accentHover", rgb(palette::kAccentHover)},
      {"pickerSelection", QColor(palette::kTopBar).lighter(160).name()},
      {"text", rgb(palette::kText)},
      {"textSoft", rgb(palette::kTextSoft)},
      {"textMuted", rgb(palette::kTextMuted)},
      {"textFaint", rgb(palette::kTextFaint)},
      {"onDark", rgb(palette::kTextOnDark)},
      {"onDarkMuted", rgb(palette::kTextOnDarkMuted)},
      {"linkOnDark", rgb(palette::kLinkOnDark)},
      {"fieldText", rgb(palette::kFieldText)},
      {"fieldHint", rgb(palette::kFieldHint)},
      {"surface", rgb(palette::kSurface)},
      {"surfaceSunken", rgb(palette::kSurfaceSunken)},
      {"surfaceHover", rgb(palette::kSurfaceHover)},
      {"chipFill", QColor(palette::kChip).name(QColor::HexArgb)},
      {"border", rgb(palette::kBorder)},
      {"divider", rgb(palette::kDivider)},
      {"disabled", rgb(palette::kDisabled)},
      {"disabledOnFill", rgb(palette::kDisabledOnFill)},
      {"error", rgb(palette::kError)},
      {"errorOnDark", rgb(palette::kErrorOnDark)},
      {"errorBorder", rgb(palette::kErrorBorder)},
      {"errorBackground", rgb(palette::kErrorBackground)},
      {"closeHover", rgb(palette::kCloseHover)},
      {"warningBorder", rgb(palette::kWarningBorder)},
      {"warningBackground", rgb(palette::kWarningBackground)},
      {"notificationCard", rgb(palette::kNotificationCard)},
      {"notificationBody", rgb(palette::kNotificationBody)},
      {"notificationBadge", rgb(palette::kNotificationBadge)},
      {"viewer", rgb(palette::kViewerBackground)},
      {"viewerControl", rgb(palette::kViewerControl)},
      {"viewerControlHover", rgb(palette::kViewerControlHover)},
      {"fontFamilies", QLatin1Char('"') + LauncherTheme::fontFamilies().join(QStringLiteral("\", \"")) + QLatin1Char('"')},
      {"fieldRadius", QString::number(metrics::kFieldRadius)},
      {"fieldHeight", QString::number(LauncherTheme::textSpace(metrics::kFieldHeight))},
      {"buttonMinWidth", QString::number(LauncherTheme::textSpace(metrics::kButtonMinWidth))},
      {"buttonMinHeight", QString::number(LauncherTheme::textSpace(metrics::kButtonMinHeight))},
      {"pickerHeight", QString::number(LauncherTheme::textSpace(28))},
      {"navItemHeight", QString::number(LauncherTheme::textSpace(44))},
      {"signOutHeight", QString::number(LauncherTheme::textSpace(42))},
      {"radius:bar", QString::number(radius::kBar)},
      {"radius:badge", QString::number(radius::kBadge)},
      {"radius:chip", QString::number(radius::kChip)},
      {"radius:control", QString::number(radius::kControl)},
      {"radius:card", QString::number(radius::kCard)},
      {"radius:panel", QString::number(radius::kPanel)},
      {"space:hairline", QString::number(spacing::kHairline)},
      {"space:tight", QString::number(spacing::kTight)},
      {"space:narrow", QString::number(spacing::kNarrow)},
      {"space:small", QString::number(spacing::kSmall)},
      {"space:compact", QString::number(spacing::kCompact)},
      {"space:medium", QString::number(spacing::kMedium)},
      {"space:regular", QString::number(spacing::kRegular)},
      {"space:comfortable", QString::number(spacing::kComfortable)},
      {"space:large", QString::number(spacing::kLarge)},
      {"space:wide", QString::number(spacing::kWide)},
      {"space:extraWide", QString::number(spacing::kExtraWide)},
      {"space:sheetSide", QString::number(spacing::kSheetSide)},
      {"text:caption", QString::number(LauncherTheme::pixelSize(TextSize::caption))},
      {"text:small", QString::number(LauncherTheme::pixelSize(TextSize::small))},
      {"text:body", QString::number(LauncherTheme::pixelSize(TextSize::body))},
      {"text:bodyLarge", QString::number(LauncherTheme::pixelSize(TextSize::bodyLarge))},
  };
  QString text = QString::fromLatin1(kRules);
  // Each placeholder is closed by "@", so the order of replacement does not matter. For example,
  // @text@ cannot match inside @text:caption@.
  for (const auto& [name, value] : values) {
    text.replace(QLatin1Char('@') + QLatin1String(name) + QLatin1Char('@'), value);
  }
  // Any "@" left over is a placeholder with no value; kRules contains no "@" otherwise, so this
  // check catches a misspelt name in debug builds.
  Q_ASSERT(!text.contains(QLatin1Char('@')));
  // The tone rules are appended after substitution, because they already carry literal values.
  return text + toneRules();
}

// The roots the theme was applied to, given the sheet again when the text scale changes.
QList<QPointer<QWidget>>& themedRoots() {
  // QPointer entries become null when their root is destroyed, and restyleThemedRoots removes them
  // before reapplying.
  static QList<QPointer<QWidget>> roots;
  return roots;
}

// The scale of the application font last seen; recomputed when the application font changes.
struct TextScaleState {
  QFont font;
  qreal scale = 1.0;
  bool known = false;
};

TextScaleState& textScaleState() {
  static TextScaleState state;
  return state;
}

// The text scale the themed roots' style sheet was made for.
qreal& sheetScale() {
  // This records the scale the current sheets were built with, so restyleThemedRoots can skip the
  // rebuild when the scale has not changed.
  static qreal scale = 1.0;
  return scale;
}

void restyleThemedRoots();

// Hears the application font change (the desktop's interface font or QGuiApplication::setFont).
class ApplicationFontWatch final : public QObject {
 public:
  // The filter is installed at most once for each application instance. It is parented to the
  // application, so it dies with it, the QPointer turns null, and a later application gets a new
  // filter.
  static void install() {
    static QPointer<ApplicationFontWatch> watch;
    if (watch || !QCoreApplication::instance()) return;
    watch = new ApplicationFontWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
  }

 protected:
  // It only observes: returning false lets every event go on to its normal handling.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationFontChange) {
      restyleThemedRoots();
    }
    return false;
  }

 private:
  using QObject::QObject;
};

// Changing a dynamic property does not re-evaluate style sheet selectors, so the widget is
// unpolished and polished again. A widget that has not been polished yet gets the current
// properties at its first polish anyway.
void repolish(QWidget* widget) {
  if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

// A weight the bundled Roboto has (regular, medium, bold, black). Semi-bold is drawn medium, as the
// font database matched it; the style sheet's strong texts (buttons, links) ask for bold: a weight
// between two of the font's could be drawn as a synthetic bold of the lighter one.
QFont::Weight bundledWeight(QFont::Weight weight) {
  // Lighter weights pass through unchanged. For example, Medium (500) and DemiBold (600) give
  // Medium, Bold (700) and ExtraBold (800) give Bold, and Black (900) stays Black.
  if (weight <= QFont::Normal) return weight;
  if (weight <= QFont::DemiBold) return QFont::Medium;
  if (weight <= QFont::ExtraBold) return QFont::Bold;
  return QFont::Black;
}

void applyFontAndSheet(QWidget* root) {
  // The scale is recorded first, so a font change during the rebuild is judged against the scale
  // this sheet uses.
  sheetScale() = LauncherTheme::textScale();
  // The root gets the scaled body font directly as well, because QFont-based sizing does not come
  // from the sheet.
  root->setFont(LauncherTheme::font(TextSize::body));
  root->setStyleSheet(styleSheetText());
}

void restyleThemedRoots() {
  // A font change that leaves the scale unchanged, such as a new family at the same size, skips
  // the rebuild.
  if (LauncherTheme::textScale() == sheetScale()) return;
  auto& roots = themedRoots();
  roots.removeAll(nullptr);
  for (const QPointer<QWidget>& root : std::as_const(roots)) applyFontAndSheet(root);
}

}  // namespace

qreal LauncherTheme::textScaleFor(const QFont& interfaceFont) {
  // A font sized in points reports a pixelSize of -1, so its pixel size is derived from the
  // screen's DPI.
  qreal pixels = interfaceFont.pixelSize();
  if (pixels <= 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // For example, a 10 pt font at 96 dpi gives about 13.3 pixels.
    pixels = interfaceFont.pointSizeF() * dpi / 72.0;
  }
  // Written as !(pixels > 0) so that zero, negative values and NaN all give the neutral scale.
  if (!(pixels > 0)) return 1.0;
  // The text never shrinks below the designed size, and it grows at most to kLargestTextScale.
  return std::clamp(pixels / kDesignedInterfaceFontPixels, 1.0, kLargestTextScale);
}

qreal LauncherTheme::textScale() {
  TextScaleState& state = textScaleState();
  // Without a GUI application there is no application font to read, so the last known scale is
  // used, or 1.0 if none is known.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return state.known ? state.scale : 1.0;
  const QFont current = QGuiApplication::font();
  // The scale is recomputed only when the application font differs from the one cached, which
  // keeps the many size lookups cheap.
  if (!state.known || current != state.font) {
    state.font = current;
    state.scale = textScaleFor(current);
    state.known = true;
  }
  return state.scale;
}

// The TextSize value is its designed pixel size. For example, with a scale of 1.25, a size
// designed at 14 px becomes qRound(17.5), which is 18.
int LauncherTheme::pixelSize(TextSize size) { return textSpace(int(size)); }

int LauncherTheme::textSpace(int designedPixels) { return qRound(designedPixels * textScale()); }

QStringList LauncherTheme::fontFamilies() {
  // The order is the fallback order: a family that is not available gives way to the next one.
  return {QStringLiteral("Montserrat"), QStringLiteral("Roboto"), QStringLiteral("ProximaNova")};
}

QFont LauncherTheme::font(TextSize size, QFont::Weight weight) { return font(pixelSize(size), weight); }

QFont LauncherTheme::font(int pixelSize, QFont::Weight weight) {
  QFont result;
  result.setFamilies(fontFamilies());
  result.setPixelSize(pixelSize);
  // The weight is snapped to a face the bundled font has, so no synthetic bolding happens.
  result.setWeight(bundledWeight(weight));
  return result;
}

void LauncherTheme::loadBundledFonts() {
  // The lambda runs once per process; the static holding its result guards every later call.
  static const bool loaded = [] {
    initFontResources();
    // A style the system already has is drawn from the system's file anyway; registering the bundled
    // copy too would only read it (about 300 KB a style) at every start.
    const QStringList installed = QFontDatabase::styles(QStringLiteral("Roboto"));
    for (const char* weight : {"Regular", "Medium", "Bold", "Black"}) {
      if (installed.contains(QLatin1String(weight))) continue;
      addBundledFont(QStringLiteral(":/tessora/fonts/Roboto-%1.ttf").arg(QLatin1String(weight)));
    }
    return true;
  }();
  // This only keeps the compiler from warning about a variable that exists only to run the lambda.
  Q_UNUSED(loaded);
}

void LauncherTheme::applyTo(QWidget* root) {
  initUiResources();
  loadBundledFonts();
  // The palette covers painting that does not go through the style sheet, such as placeholder
  // text, highlights and links.
  QPalette colours = root->palette();
  colours.setColor(QPalette::Window, QColor(palette::kPageBackground));
  colours.setColor(QPalette::WindowText, QColor(palette::kText));
  colours.setColor(QPalette::Base, QColor(palette::kSurface));
  colours.setColor(QPalette::Text, QColor(palette::kText));
  colours.setColor(QPalette::PlaceholderText, QColor(palette::kFieldHint));
  colours.setColor(QPalette::Highlight, QColor(palette::kSeed));
  colours.setColor(QPalette::Link, QColor(palette::kSeed));
  root->setPalette(colours);
  FocusRing::install();
  ApplicationFontWatch::install();
  // A root is registered once even when applyTo is called again for it; a repeat call still
  // rebuilds that root's font and sheet.
  if (!themedRoots().contains(root)) themedRoots().append(root);
  applyFontAndSheet(root);
}

void LauncherTheme::setRole(QWidget* widget, const char* roleName) {
  // Going through setStyleProperty skips the repolish when the role is already set.
  setStyleProperty(widget, "tessoraRole", QString::fromLatin1(roleName));
}

void LauncherTheme::setStyleProperty(QWidget* widget, const char* property, const QVariant& value) {
  // Roles and tones are set often while content refreshes, and an unchanged value would otherwise
  // pay for an unpolish and polish each time.
  if (widget->property(property) == value) return;
  widget->setProperty(property, value);
  repolish(widget);
}

void LauncherTheme::setTone(QWidget* widget, Tone tone) {
  setStyleProperty(widget, "tone", QString::fromLatin1(toneName(tone)));
}

QColor LauncherTheme::toneColour(Tone tone) {
  // The danger tone uses the error colour, and neutral uses the muted field-hint colour.
  switch (tone) {
    case Tone::success: return QColor(palette::kSuccess);
    case Tone::caution: return QColor(palette::kCaution);
    case Tone::warning: return QColor(palette::kWarning);
    case Tone::danger: return QColor(palette::kError);
    case Tone::info: return QColor(palette::kInfo);
    case Tone::development: return QColor(palette::kDevelopment);
    case Tone::active: return QColor(palette::kAccentDeep);
    case Tone::neutral: break;
  }
  return QColor(palette::kFieldHint);
}

bool LauncherTheme::hasIconFont() {
  // Registered on first use: the first frame of the sign-in screens draws few icons.
  static const bool present = [] {
    // The result is computed once and kept, so an icon font installed after the first call is not
    // noticed.
    if (QFontDatabase::families().contains(kIconFamily)) return true;  // installed: drawn from the system's file
    initFontResources();
    const int id = addBundledFont(QStringLiteral(":/tessora/fonts/MaterialIcons-Regular.ttf"));
    // A failed registration or an unexpected family name falls through to a final check against
    // the families the database knows.
    if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kIconFamily)) return true;
    return QFontDatabase::families().contains(kIconFamily);
  }();
  return present;
}

QPixmap LauncherTheme::glyphPixmap(Glyph glyph, int pixelSize, const QColor& color, qreal devicePixelRatio) {
  // Drawn once per glyph, size, colour and ratio: lists and grids paint the same few glyphs often.
  const QString key = QStringLiteral("tessora-glyph-%1-%2-%3-%4")
                          .arg(int(glyph))
                          .arg(pixelSize)
                          .arg(color.rgba())
                          .arg(devicePixelRatio);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  // The backing store is in device pixels: a 22 px glyph at a ratio of 2.0 is a 44×44 pixmap that
  // lays out as 22×22.
  pixmap = QPixmap(QSize(pixelSize, pixelSize) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  // Without the icon font, the empty transparent pixmap is returned and is not put in the cache.
  if (!hasIconFont()) return pixmap;
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont iconFont(kIconFamily);
  iconFont.setPixelSize(pixelSize);
  painter.setFont(iconFont);
  painter.setPen(color);
  // The Glyph value is the character code drawn from the icon font.
  painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, QString(QChar(char16_t(glyph))));
  painter.end();
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QIcon LauncherTheme::glyphIcon(Glyph glyph, int pixelSize, const QColor& color) {
  QIcon icon;
  // Holding both the 1x and the 2x pixmap lets the icon stay sharp on standard and high-density
  // screens.
  icon.addPixmap(glyphPixmap(glyph, pixelSize, color, 1.0));
  icon.addPixmap(glyphPixmap(glyph, pixelSize, color, 2.0));
  return icon;
}

QPixmap LauncherTheme::logo(int width, bool onDark, qreal devicePixelRatio) {
  // Drawn once per size and look: every screen with a logo asks for it when it is built.
  const QString key = QStringLiteral("tessora-logo-%1-%2-%3").arg(width).arg(onDark).arg(devicePixelRatio);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  initUiResources();
  // Proportions: the mark is as high as the whole logo, the word fills the rest of the width.
  const int height = qMax(1, width * 11 / 36);
  pixmap = QPixmap(QSize(width, height) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  QSvgRenderer mark(QStringLiteral(":/tessora/ui/images/logo_mark.svg"));
  // The mark is drawn as a square, as tall as the logo, at the left edge.
  mark.render(&painter, QRectF(0, 0, height, height));

  // The pixel size of 1 is only a starting value; the real size is set below before anything is
  // measured or drawn.
  QFont word = font(1, QFont::Black);
  word.setLetterSpacing(QFont::PercentageSpacing, 104);
  // The word starts 0.08 of the height after the mark. With a height of 110, it begins at x 118.8
  // and is 241.2 wide in a 360-wide logo.
  const QRectF wordArea(height * 1.08, 0, width - height * 1.08, height);
  // The largest size at which "TESSORA" fits the space left of the mark. The width grows about in step
  // with the size, so one measurement gives the size, and the size drawn is checked (each size measured
  // loads a font engine of its own, which is slow before the first frame: the drawn one is loaded anyway).
  const QString text = QStringLiteral("TESSORA");
  // The cap is 0.62 of the height, and never less than 6: a height of 110 gives 68.
  const int largest = qMax(6, int(height * 0.62));
  word.setPixelSize(largest);
  const qreal widthAtLargest = QFontMetricsF(word).horizontalAdvance(text);
  // For example, if the word measures 300 at size 68 in a 241.2-wide area, the estimate is
  // floor(68 × 241.2 / 300), which is 54.
  int size = widthAtLargest <= wordArea.width()
                 ? largest
                 : qBound(6, int(std::floor(largest * wordArea.width() / qMax<qreal>(1, widthAtLargest))), largest);
  // The loop steps down from the estimate until the word fits. At size 6 it stops even if the word
  // is still too wide.
  while (size > 6) {
    word.setPixelSize(size);
    if (QFontMetricsF(word).horizontalAdvance(text) <= wordArea.width()) break;
    --size;
  }
  word.setPixelSize(size);
  painter.setFont(word);
  painter.setPen(onDark ? QColor(Qt::white) : QColor(palette::kText));
  painter.drawText(wordArea, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter.end();
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QString LauncherTheme::backgroundArtPath(int windowWidth) {
  initUiResources();
  // A window exactly kWideBackgroundFrom wide already gets the wide art.
  return windowWidth >= kWideBackgroundFrom ? QStringLiteral(":/tessora/ui/images/bg_auth.svg")
                                            : QStringLiteral(":/tessora/ui/images/bg_auth_small.svg");
}

// This only reports the process-wide flag; it is up to callers to decide whether to animate.
bool LauncherTheme::animationsEnabled() { return animationsOn; }

void LauncherTheme::setAnimationsEnabled(bool enabled) { animationsOn = enabled; }

}  // namespace tessora::ui
