#pragma once

// The header of a page of the main screen's wide layout: a title, a subtitle under it and, when the
// page gives one, a refresh control on its right.

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tessora::ui {

class PageHeader : public QWidget {
  Q_OBJECT

 public:
  explicit PageHeader(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);  // hidden when empty
  // Shows the refresh control (with its tooltip) calling `refresh`; an empty function hides it.
  void setRefresh(const QString& tooltip, std::function<void()> refresh);
  void setRefreshEnabled(bool enabled);

  QString title() const;
  QString subtitle() const;

 private:
  QLabel* title_;
  QLabel* subtitle_;
  QPushButton* refresh_;
  std::function<void()> onRefresh_;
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
