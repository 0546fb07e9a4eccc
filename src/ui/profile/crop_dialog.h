#pragma once

// Choosing and uploading a profile picture: the file is picked (within the target's size limit),
// the crop window shows it with a crop area of the target's fixed shape (a circle for the avatar,
// 4:1 for the cover) that the user drags and zooms with the wheel, with undo and redo; "Crop and
// save" scales the crop to the target's size, encodes it as JPEG and uploads it.

#include "ui/profile/profile_images.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QLabel;
class QPushButton;

namespace tessora {
class Account;
class ProfileController;
}

namespace tessora::ui {

// The picture with its crop area. The area keeps the aspect ratio and stays inside the picture.
class CropArea : public QWidget {
  Q_OBJECT

 public:
  CropArea(qreal aspectRatio, bool circular, QWidget* parent = nullptr);

  void setPicture(const QImage& picture);
  const QImage& picture() const { return picture_; }
  // In the picture's pixels.
  QRectF crop() const { return crop_; }
  void setCrop(const QRectF& crop, bool remember = true);
  // Moves the area by a distance in the picture's pixels; scales it around its centre.
  void moveCrop(const QPointF& by, bool remember = true);
  void zoomCrop(qreal factor, bool remember = true);
  QImage croppedPicture() const;

  bool canUndo() const { return index_ > 0; }
  bool canRedo() const { return index_ + 1 < history_.size(); }
  void undo();
  void redo();
  void resetHistory();

 signals:
  void historyChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  QRectF pictureBox() const;  // where the picture is drawn in the widget
  QRectF clamp(QRectF crop) const;
  void remember();

  qreal aspectRatio_;
  bool circular_;
  QImage picture_;
  QRectF crop_;
  QList<QRectF> history_;
  int index_ = -1;
  std::optional<QPointF> dragFrom_;
};

class CropDialog : public QDialog {
  Q_OBJECT

 public:
  using PickFile = std::function<QString(QWidget* parent)>;

  CropDialog(Account& account, ProfileController& profiles, CropTargetConfig config, PickedPicture picked,
             PickFile pickFile, QWidget* parent = nullptr);

  CropArea* area() const { return area_; }
  QString error() const;
  bool isWorking() const { return working_; }
  // "Crop and save": true when the picture was uploaded (the window then closes).
  QCoro::Task<bool> cropAndSave();
  void replacePicture();

 private:
  void setPicked(PickedPicture picked);
  void setError(const QString& text);
  void refreshButtons();

  Account& account_;
  ProfileController& profiles_;
  CropTargetConfig config_;
  PickedPicture picked_;
  PickFile pickFile_;
  bool working_ = false;

  CropArea* area_;
  QLabel* preview_;
  QLabel* fileName_;
  QLabel* fileSize_;
  QLabel* error_;
  QPushButton* close_;
  QPushButton* undo_;
  QPushButton* redo_;
  QPushButton* replace_;
  QPushButton* save_;
};

// The system's file-open dialog for JPEG and PNG pictures; the empty text when nothing was chosen.
QString pickPictureFile(QWidget* parent, const QString& label);

// The whole flow for a target: pick, crop, upload. A pick failure is shown with `showError`.
void pickAndUploadProfileImage(QWidget* parent, Account& account, ProfileController& profiles, ProfileImageTarget target,
                               const std::function<void(const QString&)>& showError,
                               CropDialog::PickFile pickFile = {});

}  // namespace tessora::ui
