/*
 * Implements the picture crop step. CropArea holds the decoded picture and a crop rectangle in
 * picture pixels, always clamped to the aspect ratio and the picture bounds, and keeps an undo
 * list of crops; a finished drag and each wheel step are recorded in it. CropDialog places the
 * area beside a preview, the file details, undo and redo, and the replace and save buttons; its
 * working_ flag disables every button while cropAndSave encodes and uploads.
 * pickAndUploadProfileImage runs the whole flow: pick a file, read and check it, then open a
 * dialog that deletes itself when closed.
 */
#include "ui/profile/crop_dialog.h"

#include "state/account.h"
#include "state/notice_centre.h"
#include "state/profile_controller.h"
#include "ui/friends/social_widgets.h"
#include "ui/widgets/button_row.h"
#include "utils/detached_task.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace tessora::ui {

// --- Crop area -----------------------------------------------------------------------------------

CropArea::CropArea(qreal aspectRatio, bool circular, QWidget* parent)
    : QWidget(parent), aspectRatio_(aspectRatio), circular_(circular) {
  setObjectName(QStringLiteral("crop_area"));
  setMinimumSize(320, 240);
  setCursor(Qt::SizeAllCursor);
}

// A new picture starts from the largest crop of the ratio and drops the old history, so undo can
// never return a crop that belongs to another picture.
void CropArea::setPicture(const QImage& picture) {
  picture_ = picture;
  crop_ = largestCrop(QSizeF(picture_.size()), aspectRatio_);
  resetHistory();
  update();
}

// The history holds just the current crop at index 0, so canUndo and canRedo are both false.
void CropArea::resetHistory() {
  history_ = {crop_};
  index_ = 0;
  emit historyChanged();
}

// Drops the redo entries past index_, then appends the crop unless it equals the last entry.
// Example: history [A,B,C], two undos (index 0), then a new crop D gives [A,D] at index 1. A click
// without movement adds nothing.
void CropArea::remember() {
  while (history_.size() > index_ + 1) history_.removeLast();
  if (!history_.isEmpty() && history_.last() == crop_) return;
  history_.append(crop_);
  index_ = int(history_.size()) - 1;
  emit historyChanged();
}

// Keeps the ratio and, where possible, the centre. The width is held between a minimum and the
// largest crop's width, and the box is then pushed back inside the picture. The minimum is 32 px,
// or 32 × ratio when that is larger: ratio 4 gives 128 (a 128×32 area), ratio 1 gives 32×32, and
// both are capped by the largest crop.
QRectF CropArea::clamp(QRectF crop) const {
  const QSizeF bounds(picture_.size());
  const QRectF largest = largestCrop(bounds, aspectRatio_);
  const qreal minWidth = std::min(largest.width(), std::max<qreal>(32, 32 * aspectRatio_));
  qreal width = std::clamp(crop.width(), minWidth, largest.width());
  const QPointF centre = crop.center();
  crop = QRectF(0, 0, width, width / aspectRatio_);
  crop.moveCenter(centre);
  crop.moveLeft(std::clamp(crop.left(), 0.0, bounds.width() - crop.width()));
  crop.moveTop(std::clamp(crop.top(), 0.0, bounds.height() - crop.height()));
  return crop;
}

// Every change goes through clamp, so crop_ keeps the ratio and stays inside the picture.
void CropArea::setCrop(const QRectF& crop, bool rememberIt) {
  crop_ = clamp(crop);
  if (rememberIt) remember();
  update();
}

void CropArea::moveCrop(const QPointF& by, bool rememberIt) { setCrop(crop_.translated(by), rememberIt); }

// A factor below 1 shrinks the area, which zooms in. The centre is kept, and clamp may shift the
// area back inside the picture.
void CropArea::zoomCrop(qreal factor, bool rememberIt) {
  QRectF scaled(0, 0, crop_.width() * factor, crop_.height() * factor);
  scaled.moveCenter(crop_.center());
  setCrop(scaled, rememberIt);
}

// The crop is rounded outward to whole pixels and cut to the picture, so the result may be a pixel
// larger than crop_ but never reaches outside the image.
QImage CropArea::croppedPicture() const {
  if (picture_.isNull() || crop_.isEmpty()) return {};
  return picture_.copy(crop_.toAlignedRect().intersected(picture_.rect()));
}

// Only the index moves; the entries stay, so redo can step forward again.
void CropArea::undo() {
  if (!canUndo()) return;
  crop_ = history_[--index_];
  emit historyChanged();
  update();
}

void CropArea::redo() {
  if (!canRedo()) return;
  crop_ = history_[++index_];
  emit historyChanged();
  update();
}

// Scales the picture to fit the widget while keeping its shape, and centres it. Example: a
// 2000×1000 picture in a 600×400 widget becomes 600×300 at (0, 50).
QRectF CropArea::pictureBox() const {
  if (picture_.isNull()) return {};
  const QSizeF fitted = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  return QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

void CropArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), QColor(palette::kFrameDark));
  if (picture_.isNull()) return;
  const QRectF box = pictureBox();
  painter.drawImage(box, picture_);
  // Widget pixels per picture pixel; the same factor maps the crop into widget space.
  const qreal scale = box.width() / picture_.width();
  const QRectF area(box.left() + crop_.left() * scale, box.top() + crop_.top() * scale, crop_.width() * scale,
                    crop_.height() * scale);
  QPainterPath outside;
  outside.addRect(QRectF(rect()));
  QPainterPath inside;
  if (circular_) {
    inside.addEllipse(area);
  } else {
    inside.addRect(area);
  }
  // Subtracting the crop shape leaves a hole, so only the area outside the crop is dimmed; the
  // outline is then drawn on the crop edge.
  painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 150));
  painter.setPen(QPen(QColor(palette::kSurface), 2));
  painter.drawPath(inside);
}

void CropArea::mousePressEvent(QMouseEvent* event) {
  // Only a left press starts a drag. Otherwise dragFrom_ stays empty and mouse moves are ignored.
  if (event->button() == Qt::LeftButton) dragFrom_ = event->position();
}

void CropArea::mouseMoveEvent(QMouseEvent* event) {
  if (!dragFrom_ || picture_.isNull()) return;
  const qreal scale = pictureBox().width() / picture_.width();
  if (scale <= 0) return;
  // The mouse distance is divided by the scale to get picture pixels, so at scale 0.5 a 10 px drag
  // moves the crop 20 px. Moves are not recorded here, so a whole drag becomes a single undo step.
  moveCrop((event->position() - *dragFrom_) / scale, false);
  // Each move is measured from the last position, not from the press.
  dragFrom_ = event->position();
}

// Records the crop once, when the drag ends.
void CropArea::mouseReleaseEvent(QMouseEvent*) {
  if (!dragFrom_) return;
  dragFrom_.reset();
  remember();
}

void CropArea::wheelEvent(QWheelEvent* event) {
  // One notch is 120 units, and each notch scales by 0.9: two notches up give 0.81 (zoom in), one
  // notch down gives 1/0.9 ≈ 1.11. Deltas below one notch give 0 steps and are ignored.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  zoomCrop(std::pow(0.9, steps));
}

// --- Crop window ---------------------------------------------------------------------------------

namespace {

// The panel beside the crop area: 260 wide, wider only where a button's wording needs it.
class CropSidePanel : public QWidget {
 public:
  static constexpr int kWidth = 260;

  explicit CropSidePanel(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred); }

  QSize minimumSizeHint() const override {
    // The buttons stand inside the layout's margins.
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    int width = kWidth;
    // Only buttons that are direct children of the panel are measured.
    for (const QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
      width = std::max(width, button->sizeHint().width() + margins.left() + margins.right());
    }
    return {width, QWidget::minimumSizeHint().height()};
  }

 protected:
  bool event(QEvent* event) override {
    // A button's wording or style changed: the panel's width may change with it.
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }
  // The preferred width equals the minimum, so with the Fixed horizontal policy the panel is
  // exactly as wide as minimumSizeHint.
  QSize sizeHint() const override { return {minimumSizeHint().width(), QWidget::sizeHint().height()}; }
};

}  // namespace

// Builds a header (title, requirements, close), then a body with the crop area beside the side
// panel, then wires the buttons. Finally it loads the picked picture, which also sets the error
// text and the button states.
CropDialog::CropDialog(Account& account, ProfileController& profiles, CropTargetConfig config, PickedPicture picked,
                       PickFile pickFile, QWidget* parent)
    : QDialog(parent), account_(account), profiles_(profiles), config_(config), pickFile_(std::move(pickFile)) {
  setObjectName(QStringLiteral("crop_dialog"));
  const AppStrings strings = account_.strings();
  setWindowTitle(config_.title(strings));
  LauncherTheme::setRole(this, role::kSheetDialog);
  setMaximumWidth(1040);
  resize(900, 560);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(22, 18, 22, 18);
  auto* top = new QHBoxLayout();
  auto* titles = new QVBoxLayout();
  auto* title = makePlainLabel(QStringLiteral("crop_title"), TextSize::title, QFont::Bold, role::kText, this);
  title->setText(config_.title(strings));
  auto* requirements = makePlainLabel(QStringLiteral("crop_requirements"), TextSize::small, QFont::Normal, role::kTextMuted, this);
  requirements->setText(config_.requirements(strings));
  titles->addWidget(title);
  titles->addWidget(requirements);
  top->addLayout(titles, 1);
  close_ = makeButton(QStringLiteral("crop_close"), QString(), role::kCloseIcon, this);
  close_->setIcon(LauncherTheme::glyphIcon(Glyph::close, 20, QColor(palette::kText)));
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  top->addWidget(close_, 0, Qt::AlignTop);
  column->addLayout(top);

  auto* body = new QHBoxLayout();
  area_ = new CropArea(config_.aspectRatio, config_.circular, this);
  body->addWidget(area_, 1);
  auto* side = new QVBoxLayout();
  side->setSpacing(8);
  auto* previewTitle = makePlainLabel(QStringLiteral("crop_preview_title"), TextSize::small, QFont::Bold, role::kSectionLabel, this);
  previewTitle->setText(strings.cropPreview());
  side->addWidget(previewTitle);
  preview_ = new QLabel(this);
  preview_->setObjectName(QStringLiteral("crop_preview"));
  // The preview is as wide as the panel: 130 px high for the avatar, 74 px for any other target.
  preview_->setFixedSize(CropSidePanel::kWidth, config_.target == ProfileImageTarget::avatar ? 130 : 74);
  preview_->setAlignment(Qt::AlignCenter);
  side->addWidget(preview_);
  fileName_ = makePlainLabel(QStringLiteral("crop_file_name"), TextSize::small, QFont::DemiBold, role::kText, this);
  fileSize_ = makePlainLabel(QStringLiteral("crop_file_size"), TextSize::small, QFont::Normal, role::kTextMuted, this);
  auto* sideRequirements = makePlainLabel(QStringLiteral("crop_side_requirements"), TextSize::caption, QFont::Normal,
                                          role::kTextHint, this);
  sideRequirements->setText(config_.requirements(strings));
  sideRequirements->setWordWrap(true);
  error_ = makePlainLabel(QStringLiteral("crop_error"), TextSize::small, QFont::Normal, role::kTextDanger, this);
  error_->setWordWrap(true);
  error_->hide();
  for (QLabel* label : {fileName_, fileSize_, sideRequirements, error_}) side->addWidget(label);
  auto* history = new ButtonRow(ButtonRow::Fill::equal, this);
  history->setObjectName(QStringLiteral("crop_history"));
  undo_ = makeButton(QStringLiteral("crop_undo"), strings.undo(), role::kOutlined, this);
  redo_ = makeButton(QStringLiteral("crop_redo"), strings.redo(), role::kOutlined, this);
  for (QPushButton* button : {undo_, redo_}) {
    LauncherTheme::setStyleProperty(button, "compact", true);
    history->addButton(button);
  }
  side->addWidget(history);
  side->addStretch(1);
  replace_ = makeButton(QStringLiteral("crop_replace"), strings.cropReplaceImage(), role::kOutlined, this);
  save_ = makeButton(QStringLiteral("crop_save"), strings.cropImage(), role::kFilled, this);
  side->addWidget(replace_);
  side->addWidget(save_);
  // A long file name is cut rather than widening the panel.
  fileName_->setMinimumWidth(1);
  auto* sidePanel = new CropSidePanel(this);
  sidePanel->setLayout(side);
  body->addWidget(sidePanel);
  column->addLayout(body, 1);

  connect(undo_, &QPushButton::clicked, area_, &CropArea::undo);
  connect(redo_, &QPushButton::clicked, area_, &CropArea::redo);
  // Any history change refreshes the undo and redo buttons.
  connect(area_, &CropArea::historyChanged, this, &CropDialog::refreshButtons);
  connect(replace_, &QPushButton::clicked, this, &CropDialog::replacePicture);
  // The save runs detached. The QPointer lets the task skip the save if the dialog was deleted
  // before the task started.
  connect(save_, &QPushButton::clicked, this, [this] { startDetached([](QPointer<CropDialog> dialog) -> QCoro::Task<void> {
                                                          if (dialog) co_await dialog->cropAndSave();
                                                        }(this), QStringLiteral("Profile picture")); });
  setPicked(std::move(picked));
}

// Returns empty while the error label is hidden.
QString CropDialog::error() const { return error_->isHidden() ? QString() : error_->text(); }

void CropDialog::setError(const QString& text) {
  error_->setText(text);
  // An empty text hides the label.
  error_->setVisible(!text.isEmpty());
}

void CropDialog::setPicked(PickedPicture picked) {
  picked_ = std::move(picked);
  // A picture that fails to decode still goes to the area. The area is then null, so save stays
  // disabled and the invalid-picture error shows.
  const QImage picture = decodeBoundedPicture(picked_.bytes);
  area_->setPicture(picture);
  preview_->setPixmap(QPixmap::fromImage(picture.isNull() ? QImage() : picture.scaled(preview_->size(), Qt::KeepAspectRatio,
                                                                                         Qt::SmoothTransformation)));
  fileName_->setText(picked_.fileName);
  // The size is in MiB with one decimal: 1572864 bytes shows "1.5 MB".
  fileSize_->setText(QString::number(double(picked_.size) / 1024 / 1024, 'f', 1) + QStringLiteral(" MB"));
  setError(picture.isNull() ? account_.strings().cropInvalidImage() : QString());
  refreshButtons();
}

// While working_ is set, every button is off; save also needs a decoded picture.
void CropDialog::refreshButtons() {
  undo_->setEnabled(area_->canUndo() && !working_);
  redo_->setEnabled(area_->canRedo() && !working_);
  replace_->setEnabled(!working_);
  save_->setEnabled(!working_ && !area_->picture().isNull());
  close_->setEnabled(!working_);
}

void CropDialog::replacePicture() {
  // Ignored while a save runs. A cancelled pick keeps the current picture, and so does a failed
  // read, which only shows the error.
  if (working_ || !pickFile_) return;
  const QString path = pickFile_(this);
  if (path.isEmpty()) return;
  const PickOutcome outcome = readPictureFile(path, config_, account_.strings());
  if (!outcome.picture) {
    setError(outcome.error);
    return;
  }
  setPicked(*outcome.picture);
}

QCoro::Task<bool> CropDialog::cropAndSave() {
  // Returns false at once if a save is already running. working_ is set and the error cleared
  // before any await, so a second click cannot start another upload.
  if (working_) co_return false;
  QPointer<CropDialog> self(this);
  working_ = true;
  setError(QString());
  refreshButtons();
  const QByteArray jpeg = resizeAndEncodeJpeg(area_->croppedPicture(), config_.output);
  bool uploaded = false;
  // An empty JPEG means there was no crop or the encoding failed; the window then stays open with
  // the invalid-picture error.
  if (jpeg.isEmpty()) {
    setError(account_.strings().cropInvalidImage());
  } else {
    QPointer<ProfileController> profiles(&profiles_);
    co_await profiles_.uploadProfileImageBytes(jpeg, config_.target);
    // The dialog or the controller may be deleted during the upload; then nothing more is touched.
    if (!self || !profiles) co_return false;
    // The profile's own error notice tells the user what the service said; the window stays open.
    uploaded = !account_.notices().latest(NoticeKind::error, NoticeDomain::profile).has_value();
  }
  working_ = false;
  refreshButtons();
  // Only a successful upload closes the window.
  if (uploaded) accept();
  co_return uploaded;
}

// --- The flow ------------------------------------------------------------------------------------

QString pickPictureFile(QWidget* parent, const QString& label) {
  // The label serves as both the dialog caption and the filter name, followed by the JPEG and PNG
  // patterns.
  return QFileDialog::getOpenFileName(parent, label, QString(), label + QStringLiteral(" (*.jpg *.jpeg *.png)"));
}

void pickAndUploadProfileImage(QWidget* parent, Account& account, ProfileController& profiles, ProfileImageTarget target,
                               const std::function<void(const QString&)>& showError, CropDialog::PickFile pickFile) {
  // Without a picker, the system dialog is used with the localised label. The same picker goes to
  // the dialog, so Replace uses it too.
  if (!pickFile) {
    const QString label = account.strings().imageFiles();
    pickFile = [label](QWidget* owner) { return pickPictureFile(owner, label); };
  }
  const CropTargetConfig config = cropTargetConfig(target);
  const QString path = pickFile(parent);
  // Cancelling the pick ends the flow without a message.
  if (path.isEmpty()) return;
  const PickOutcome outcome = readPictureFile(path, config, account.strings());
  if (!outcome.picture) {
    if (showError) showError(outcome.error);
    return;
  }
  auto* dialog = new CropDialog(account, profiles, config, *outcome.picture, pickFile, parent);
  // The dialog deletes itself when closed; open() shows it window-modal and returns at once.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace tessora::ui
