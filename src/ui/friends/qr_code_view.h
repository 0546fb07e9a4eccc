#pragma once

// A QR code of a text, drawn crisp at any size: every module is a whole number of device pixels,
// black on white, with the standard quiet zone of four modules around it.

#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

namespace tessora::ui {

// The modules of a QR code (true: dark), `size` x `size`, row by row; empty when the text cannot be
// encoded (too long).
struct QrModules {
  int size = 0;
  QVector<bool> dark;
  bool at(int x, int y) const { return dark[y * size + x]; }
  bool isEmpty() const { return size == 0; }
};

// Error correction M, byte mode, the smallest version that holds the text.
QrModules encodeQr(const QString& text);

// The code drawn into a square of `pixels` (quiet zone included), centred, module edges on whole pixels.
QImage renderQr(const QrModules& modules, int pixels);

class QrCodeView : public QWidget {
  Q_OBJECT

 public:
  explicit QrCodeView(QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  const QrModules& modules() const { return modules_; }
  QSize sizeHint() const override { return {240, 240}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QrModules modules_;
};

}  // namespace tessora::ui
