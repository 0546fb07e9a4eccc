#pragma once

// The moderator's desk: the queue of versions awaiting review and, once one is opened, its detail
// (game and version, developer, content, changes) with the banner that launches the submitted version
// in review mode. The page reads the moderation controller and rebuilds what it shows when the queue,
// the right, the loading state or the error changes; the game launch state only updates the banner.

#include "models/moderation_records.h"
#include "ui/catalog/network_image_loader.h"
#include "ui/home/home_section.h"
#include "ui/theme/launcher_theme.h"
#include "state/notice_centre.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tessora {
class LaunchController;
class ModerationController;
class SettingsController;
}  // namespace tessora

namespace tessora::ui {

class RefreshButton;
class ReviewLaunchBanner;
class ShortMessage;

struct ModerationPageActions {
  NetworkImageLoader* loader = nullptr;  // none: the shared loader
  // A short message over the shell; none: the page's own short message.
  std::function<void(const QString& text, NoticeKind kind)> showNotice;
  // The world-type question of a review launch; none: the page's own dialog.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QStringList worldTypes)> askWorldType;
};

class ModerationPage : public QWidget, public HomeSectionPage {
  Q_OBJECT

 public:
  // Review cards stand in two columns from this width on, in the wide layout.
  static constexpr int kTwoColumnsFrom = 1050;
  static constexpr int kCardHeight = 245;
  // Below this width the launch button goes under the banner's text.
  static constexpr int kBannerButtonBelowUnder = 650;

  ModerationPage(ModerationController& moderation, LaunchController& launch, SettingsController& settings,
                 ModerationPageActions actions = {}, QWidget* parent = nullptr);
  ~ModerationPage() override;

  void setWideLayout(bool wide) override;

  // What the page shows now.
  enum class View { accessDenied, loading, failed, queue, empty, reviewLoading, reviewFailed, review };
  View view() const { return view_; }
  const std::optional<ModerationReview>& openReview() const { return openReview_; }
  bool isLaunching() const { return launching_; }
  ReviewLaunchBanner* launchBanner() const { return banner_; }

  void openReview(const ModerationReview& review);
  void closeReview();
  void retryReview();
  QCoro::Task<void> launchReview();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The review as known now: the full one once loaded, else the queue's record.
  const ModerationReview& shownReview() const;
  QCoro::Task<void> loadReview(quint64 serial);
  void rebuild();
  void buildQueue(QVBoxLayout* column);
  void buildDetail(QVBoxLayout* column);
  void updateBanner();
  void retranslate();
  void refresh();
  void showShortMessage(const QString& text);
  QWidget* makeMessage(Glyph glyph, const QString& title, const QString& body, bool withRefresh, const QString& name);
  int layoutClass() const;

  ModerationController& moderation_;
  LaunchController& launch_;
  SettingsController& settings_;
  ModerationPageActions actions_;
  bool wide_ = true;
  int builtFor_ = -1;

  QWidget* body_ = nullptr;
  QLabel* title_;
  QLabel* subtitle_;
  QLabel* pending_;
  RefreshButton* refresh_;
  ReviewLaunchBanner* banner_ = nullptr;
  ShortMessage* message_;

  View view_ = View::queue;
  std::optional<ModerationReview> openReview_;
  std::optional<ModerationReview> fullReview_;
  std::optional<QString> reviewError_;
  bool reviewLoading_ = false;
  quint64 reviewSerial_ = 0;
  bool launching_ = false;
};

}  // namespace tessora::ui
