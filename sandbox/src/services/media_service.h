#pragma once

// The user-content host ("/cdn"): game icons and screenshots, avatars. Pictures are drawn on first
// request and kept in the media folder.

#include "http/sandbox_http.h"
#include "sandbox_context.h"

namespace tessora::sandbox {

class MediaService : public Service {
 public:
  explicit MediaService(SandboxContext& context) : ctx_(context) {}
  QString prefix() const override { return QStringLiteral("/cdn"); }
  std::optional<Response> handle(const Request& request) override;

  // The icon of a category (served by the website under /site/assets/icons/gameCategories/).
  // The category's icon as PNG, or as AVIF when `avif`.
  std::optional<Response> categoryIcon(const QString& categoryId, bool avif = false);

 private:
  // The cached file at the relative path, drawn by paint() when missing.
  Response cached(const QString& relativePath, const std::function<QByteArray()>& paint,
                  const QByteArray& contentType = "image/png");

  SandboxContext& ctx_;
};

}  // namespace tessora::sandbox
