#pragma once

// The header of a page of the main screen's wide layout: a title and a subtitle under it.

#include <QWidget>

class QLabel;

namespace tessora::ui {

class PageHeader : public QWidget {
  Q_OBJECT

 public:
  explicit PageHeader(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);  // hidden when empty

  QString title() const;
  QString subtitle() const;

 private:
  QLabel* title_;
  QLabel* subtitle_;
};

// The frame of a page that has nothing in it yet: the header with the page's title only.
class EmptyPageFrame : public QWidget {
  Q_OBJECT

 public:
  explicit EmptyPageFrame(const QString& title, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;

 private:
  PageHeader* header_;
};

}  // namespace tessora::ui
