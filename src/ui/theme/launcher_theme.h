#pragma once

// The launcher's look in one place: colours, the type scale, spacing and radii, icon glyphs, the one
// style sheet with its rules by role, the bundled fonts, and the pictures (logo and background art)
// from ui.qrc.
//
// A screen never picks a colour, a font size or a style sheet of its own: it names them here.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace tessora::ui {

// Every colour of the launcher, by what it is for.
namespace palette {
inline constexpr QRgb kSeed = 0x374BFF;            // the light scheme's seed (links, focus)
inline constexpr QRgb kPageBackground = 0xF1F2F2;  // pages and the light window frame
inline constexpr QRgb kFrameDark = 0x241543;       // the window frame while nobody is signed in
inline constexpr QRgb kTopBar = 0xF9AF00;          // the orange top bars and the main buttons
inline constexpr QRgb kTopBarHover = 0xFFBD26;
inline constexpr QRgb kAccentPressed = 0xE09E00;   // a pressed main button; the current bottom-menu item
inline constexpr QRgb kAccentDeep = 0xFF7A00;      // the far end of the main button's gradient
inline constexpr QRgb kAccentSelected = 0xFF8A00;  // the selected category tile, a hovered choice card
inline constexpr QRgb kAccentSoft = 0xFFF1CC;      // the current sidebar item
inline constexpr QRgb kAccentTint = 0xFFF3DC;      // behind category pictures
inline constexpr QRgb kAccentHover = 0xF9F0DA;     // a hovered white button on a light page
inline constexpr QRgb kText = 0x1C1B22;
inline constexpr QRgb kTextSoft = 0x3A3946;        // sidebar items, longer descriptions
inline constexpr QRgb kTextMuted = 0x5F5E6B;
inline constexpr QRgb kTextFaint = 0xA9A8B3;       // chevrons, disabled links
inline constexpr QRgb kTextOnDark = 0xFFFFFF;
inline constexpr QRgb kTextOnDarkMuted = 0xC9C8CF;  // secondary text on the dark panels
inline constexpr QRgb kLinkOnDark = 0xFFC233;
inline constexpr QRgb kFieldText = 0x1C1B22;
inline constexpr QRgb kFieldHint = 0x8D8C99;
inline constexpr QRgb kSurface = 0xFFFFFF;         // cards, fields, dialogs
inline constexpr QRgb kSurfaceSunken = 0xF6F6F8;   // boxes inside a white surface
inline constexpr QRgb kSurfaceHover = 0xF4F4F6;
inline constexpr QRgb kChip = 0xF1F2F6;
inline constexpr QRgb kBorder = 0xE3E4E8;          // the edge of cards
inline constexpr QRgb kDivider = 0xE6E6EA;         // dividers, progress tracks, an unselected badge
inline constexpr QRgb kDividerSoft = 0xEDEDF0;
inline constexpr QRgb kDisabled = 0xC9C8CF;
inline constexpr QRgb kDisabledOnFill = 0xF5F5F7;  // the text of a disabled filled button
inline constexpr QRgb kPlaceholder = 0xDADBE0;     // a picture on its way
inline constexpr QRgb kError = 0xD93A3A;           // field errors and the error banner
inline constexpr QRgb kErrorOnDark = 0xFFA8A8;
inline constexpr QRgb kErrorBorder = 0xF1C4C4;
inline constexpr QRgb kErrorBackground = 0xFDECEC;
inline constexpr QRgb kCloseHover = 0xE5484D;      // the window's close control under the pointer
inline constexpr QRgb kWarning = 0xF08A00;
inline constexpr QRgb kWarningBorder = 0xF5C26B;
inline constexpr QRgb kWarningBackground = 0xFFF4E0;
inline constexpr QRgb kCaution = 0xE0A000;         // private games
inline constexpr QRgb kInfo = 0x6B4EE6;
inline constexpr QRgb kInfoBackground = 0xEFEAFE;
inline constexpr QRgb kSuccess = 0x1E9E5A;
inline constexpr QRgb kSuccessBackground = 0xE6F6EC;
inline constexpr QRgb kDevelopment = 0x2F6FE4;     // a development build's badge
inline constexpr QRgb kNotificationCard = 0x20242C;
inline constexpr QRgb kNotificationBody = 0xC4C7CF;
inline constexpr QRgb kNotificationBadge = 0xFFA500;
inline constexpr QRgb kViewerBackground = 0x121118;  // the screenshot viewer
inline constexpr QRgb kViewerControl = 0x2A2933;     // its round buttons
inline constexpr QRgb kViewerControlHover = 0x3B3A46;
}  // namespace palette

// The type scale: every text size of the launcher, in pixels at the designed interface font size
// (LauncherTheme::pixelSize gives the size on this desktop). Screens name a size (and a weight);
// sizes computed from a picture's size (letter avatars, the logo) are the only others.
enum class TextSize : int {
  overline = 11,
  caption = 12,
  small = 13,
  body = 14,
  bodyLarge = 15,
  subtitle = 16,
  title = 18,
  headline = 20,
  headlineLarge = 22,
  displaySmall = 26,
  display = 28,
};

// Designed lengths. Those holding a line of text (bars, fields, buttons) grow with the desktop's
// interface font: use them through LauncherTheme::textSpace.
namespace metrics {
inline constexpr int kTopBarHeight = 64;
inline constexpr TextSize kTopBarTitle = TextSize::title;
inline constexpr int kFieldRadius = 14;
inline constexpr int kFieldHeight = 52;
inline constexpr int kButtonMinWidth = 120;
inline constexpr int kButtonMinHeight = 48;
inline constexpr int kMainActionHeight = 60;
inline constexpr int kTitleBarHeight = 40;
inline constexpr int kThemeChangeMs = 200;
}  // namespace metrics

// Corner radii, smallest first.
namespace radius {
inline constexpr int kBar = 3;      // progress bars
inline constexpr int kBadge = 8;
inline constexpr int kChip = 10;
inline constexpr int kControl = 12;  // buttons, list rows, boxes
inline constexpr int kCard = 14;     // fields, small cards, rows
inline constexpr int kTile = 16;     // tiles and floating panels
inline constexpr int kPanel = 18;    // the game page's cards, groups of rows
inline constexpr int kGlass = 22;    // the glass cards over the background art
inline constexpr int kGlassLarge = 24;
}  // namespace radius

// Spacing steps: the gaps and paddings of the style sheet.
namespace spacing {
inline constexpr int kHairline = 2;
inline constexpr int kTight = 3;
inline constexpr int kNarrow = 4;
inline constexpr int kSmall = 6;
inline constexpr int kCompact = 8;
inline constexpr int kMedium = 10;
inline constexpr int kRegular = 12;
inline constexpr int kComfortable = 14;
inline constexpr int kLarge = 16;
inline constexpr int kWide = 18;
inline constexpr int kExtraWide = 20;
inline constexpr int kSheetSide = 22;
}  // namespace spacing

// Icons of the Material Design icon font, which the launcher carries in its resources.
enum class Glyph : char16_t {
  login = 0xEA77,
  logout = 0xE9BA,
  personAdd = 0xE7FE,
  refresh = 0xE5D5,
  warning = 0xE002,
  errorOutline = 0xE001,
  infoOutline = 0xE88F,
  checkCircle = 0xE86C,
  message = 0xE0C9,
  language = 0xE894,
  minimize = 0xE931,
  maximize = 0xE3C6,
  restore = 0xE3E0,
  close = 0xE5CD,
  // The main screen's navigation, settings and download panels.
  home = 0xE88A,
  apps = 0xE5C3,
  settings = 0xE8B8,
  person = 0xE7FD,
  download = 0xE2C4,
  gamepad = 0xEA28,
  folder = 0xE2C7,
  chevronRight = 0xE5CC,
  arrowBack = 0xE5C4,
  check = 0xE5CA,
  memory = 0xE322,
  gavel = 0xE90E,
  help = 0xE887,
  mail = 0xE158,
  lock = 0xE897,
  people = 0xE7FB,
  tune = 0xE429,
  // The catalogue and game pages.
  star = 0xE838,
  heart = 0xE87D,
  heartOutline = 0xE87E,
  play = 0xE037,
  calendar = 0xE935,
  category = 0xE574,
  image = 0xE3F4,
  search = 0xE8B6,
  clear = 0xE14C,
  edit = 0xE3C9,
  radioOn = 0xE837,
  radioOff = 0xE836,
  server = 0xE875,
  smile = 0xE813,
  // The moderation desk.
  shield = 0xE8E8,
  checklist = 0xE065,
  cloudOff = 0xE2C1,
  globe = 0xE80B,
  document = 0xE873,
  translate = 0xE8E2,
  photoLibrary = 0xE413,
  // The messenger.
  send = 0xE163,
  reply = 0xE15E,
  copy = 0xE14D,
  deleteForever = 0xE872,
  bookmark = 0xE866,
  verified = 0xE8E8,
  doneAll = 0xE877,
  group = 0xE7EF,
  openInNew = 0xE89E,
  add = 0xE145,
  // The wallet and the top-up screens (also `add` and `shield` above).
  coin = 0xE8E0,
  store = 0xE8D1,
  // The screenshot gallery and its viewer (also `photoLibrary` and `openInNew` above).
  brokenImage = 0xE3AD,
  chevronLeft = 0xE5CB,
};

// The colour of something that carries a state: a badge, a chip, a status text, a progress bar.
enum class Tone { neutral, success, caution, warning, danger, info, development, active };

// What a widget is, for the theme's style sheet: set with LauncherTheme::setRole, styled by the rules
// of that role. Screens never write style sheets of their own.
namespace role {
// Texts (QLabel).
inline constexpr char kFieldError[] = "fieldError";        // under a text field; "onDark" on the art
inline constexpr char kText[] = "text";                    // the main text colour
inline constexpr char kTextSoft[] = "textSoft";
inline constexpr char kTextMuted[] = "textMuted";
inline constexpr char kTextHint[] = "textHint";
inline constexpr char kTextDanger[] = "textDanger";
inline constexpr char kPlainText[] = "plainText";          // inside a card: no frame, no fill
inline constexpr char kPlainTextMuted[] = "plainTextMuted";
inline constexpr char kTextOnDark[] = "textOnDark";
inline constexpr char kTextOnDarkBody[] = "textOnDarkBody";  // 82 %
inline constexpr char kTextOnDarkLabel[] = "textOnDarkLabel";  // 85 %
inline constexpr char kTextOnDarkPrompt[] = "textOnDarkPrompt";  // 80 %
inline constexpr char kTextOnDarkQuiet[] = "textOnDarkQuiet";  // 78 %
inline constexpr char kTextOnDarkMuted[] = "textOnDarkMuted";
inline constexpr char kLinkOnDark[] = "linkOnDark";
inline constexpr char kAccentOnDark[] = "accentOnDark";
inline constexpr char kAddressOnDark[] = "addressOnDark";   // an address to copy, underlined
inline constexpr char kNotificationBody[] = "notificationBody";
inline constexpr char kSectionLabel[] = "sectionLabel";   // a small heading above a settings field
inline constexpr char kGroupTitle[] = "groupTitle";       // the heading of a group of profile rows
inline constexpr char kNavGroupTitle[] = "navGroupTitle";  // a heading of the sidebar, spaced out
inline constexpr char kSheetTitle[] = "sheetTitle";       // the title of a sheet, at its side margin
inline constexpr char kBannerText[] = "bannerText";       // with the property "tone"
inline constexpr char kToneText[] = "toneText";           // with the property "tone"
inline constexpr char kChip[] = "chip";                   // with the property "tone" when coloured
inline constexpr char kBadge[] = "badge";                 // with the property "tone"
inline constexpr char kLetterAvatar[] = "letterAvatar";
inline constexpr char kToast[] = "toast";
inline constexpr char kAdviceBox[] = "adviceBox";
inline constexpr char kConnectionBadge[] = "connectionBadge";
inline constexpr char kAuthBadge[] = "authBadge";
// Surfaces (QFrame, QDialog, QWidget).
inline constexpr char kCard[] = "card";
inline constexpr char kChoiceCard[] = "choiceCard";
inline constexpr char kWarningBox[] = "warningBox";
inline constexpr char kErrorPanel[] = "errorPanel";       // a red panel over a page's content
inline constexpr char kViewerDialog[] = "viewerDialog";   // the dark picture viewer
inline constexpr char kViewerButton[] = "viewerButton";   // a round button on the viewer
inline constexpr char kPageDialog[] = "pageDialog";       // a dialog on the page background
inline constexpr char kSheetDialog[] = "sheetDialog";     // a white dialog
inline constexpr char kBackdrop[] = "backdrop";           // dims what lies behind a dialog
inline constexpr char kReport[] = "report";               // read-only text in a sunken box
inline constexpr char kFrameSeparator[] = "frameSeparator";  // with the property "onDark"
inline constexpr char kFrameCaption[] = "frameCaption";      // with the property "onDark"
// Buttons.
// A filled or outlined button with the property "iconOnly" (an icon and no text) is a square as high
// as the other buttons.
inline constexpr char kFilled[] = "filled";
inline constexpr char kOutlined[] = "outlined";           // "compact": no least width, a narrower padding
inline constexpr char kLink[] = "link";
inline constexpr char kPicker[] = "picker";               // a combo box on the background art
inline constexpr char kFieldPicker[] = "fieldPicker";     // a combo box shaped like a text field
inline constexpr char kTopBarIcon[] = "topBarIcon";       // a round icon button on an orange bar
inline constexpr char kCloseIcon[] = "closeIcon";         // a round icon button on a light surface
inline constexpr char kFolderButton[] = "folderButton";
inline constexpr char kListRow[] = "listRow";
inline constexpr char kProfileRow[] = "profileRow";
inline constexpr char kNavItem[] = "navItem";             // with the property "current"
inline constexpr char kMenuItem[] = "menuItem";           // with the property "current"
inline constexpr char kSignOut[] = "signOut";
inline constexpr char kPanelButton[] = "panelButton";     // on the dark download panel
inline constexpr char kFrameButton[] = "frameButton";     // with the property "onDark"
inline constexpr char kFrameClose[] = "frameClose";       // with the property "onDark"
// Progress bars.
inline constexpr char kProgress[] = "progress";           // with the property "tone"
inline constexpr char kPanelProgress[] = "panelProgress";
}  // namespace role

class LauncherTheme {
 public:
  // "Montserrat", then "Roboto", then "ProximaNova"; the system's font covers what none of them has.
  // Roboto comes with the launcher (see loadBundledFonts).
  static QStringList fontFamilies();
  // The launcher's font at a size of the type scale.
  static QFont font(TextSize size, QFont::Weight weight = QFont::Normal);
  // At a size computed from a picture's size (a letter avatar, the logo).
  static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

  // Text follows the desktop's interface font (the application font as the platform theme sets it).
  // The layouts were drawn for an interface font of kDesignedInterfaceFontPixels: a desktop at that
  // size or smaller (the usual defaults) shows the type scale as designed, a larger one grows it in
  // proportion, up to kLargestTextScale.
  static constexpr qreal kDesignedInterfaceFontPixels = 11.0 * 96.0 / 72.0;  // 11 pt at 96 dpi
  static constexpr qreal kLargestTextScale = 2.0;
  static qreal textScaleFor(const QFont& interfaceFont);
  // The scale for the current application font; when that font changes, every root the theme was
  // applied to gets its style sheet again (widgets built afterwards take the new sizes).
  static qreal textScale();
  // A step of the type scale in pixels on this desktop.
  static int pixelSize(TextSize size);
  // A designed length that holds text (a line, a field's or a button's height), grown with the text.
  static int textSpace(int designedPixels);

  // The style sheet, palette and font of the launcher's pages; set once on a root widget, inherited
  // by everything inside it. Loads the bundled text fonts first.
  static void applyTo(QWidget* root);

  // Registers the text fonts carried in the resources (Roboto), once. Cheap enough for the first frame;
  // the icon font is registered when the first icon is drawn.
  static void loadBundledFonts();

  // Gives `widget` a role of the style sheet (role::...), or sets one of the properties a role's rules
  // depend on ("tone", "current", "onDark"); a widget already shown is styled again.
  static void setRole(QWidget* widget, const char* roleName);
  static void setStyleProperty(QWidget* widget, const char* property, const QVariant& value);
  static void setTone(QWidget* widget, Tone tone);
  static QColor toneColour(Tone tone);

  static bool hasIconFont();
  static QPixmap glyphPixmap(Glyph glyph, int pixelSize, const QColor& color, qreal devicePixelRatio = 1.0);
  static QIcon glyphIcon(Glyph glyph, int pixelSize, const QColor& color);

  // The logo: the mark and the word "TESSORA", `width` pixels wide; `onDark` draws the word white.
  static QPixmap logo(int width, bool onDark, qreal devicePixelRatio = 1.0);
  // The background art for a window of the given width: the wide picture from 920 pixels on.
  static QString backgroundArtPath(int windowWidth);
  static constexpr int kWideBackgroundFrom = 920;

  // The dark glass of the cards over the background art, and its edge.
  static QColor glassFill() { return QColor(22, 14, 50, 170); }
  static QColor glassEdge() { return QColor(255, 255, 255, 46); }

  // Animations run unless switched off (the screen renderer takes its pictures without them).
  static bool animationsEnabled();
  static void setAnimationsEnabled(bool enabled);
};

}  // namespace tessora::ui
