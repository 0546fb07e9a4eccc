#pragma once

// The website pages the launcher opens ("/site"): legal and support pages, balance checkout,
// character editor and creator pages, with the optional language segment in front ("/ua/terms",
// "/de/eula"); plus the control map and category icons. The checkout page's form (POST
// "balance/pay": packageId, login, password) makes a test purchase that credits the package's VELTOS.
// The character editor signs the player in with the launcher's token, keeps a website session in a
// cookie, saves the character's colour (POST "character/save") and talks to the launcher's
// TessoraCharacterFlow handler.

#include "http/sandbox_http.h"
#include "sandbox_context.h"

#include <QHash>

#include <optional>

namespace tessora::sandbox {

class MediaService;

class WebsiteService : public Service {
 public:
  WebsiteService(SandboxContext& context, MediaService& media) : ctx_(context), media_(media) {}
  QString prefix() const override { return QStringLiteral("/site"); }
  std::optional<Response> handle(const Request& request) override;

 private:
  Response page(const QString& language, const QString& title, const QString& bodyHtml, int status = 200);
  Response characterPage(const Request& request, const QString& language);
  Response saveCharacter(const Request& request);
  // The account of the website session the request's cookie names.
  std::optional<QString> siteSessionAccount(const Request& request) const;
  Response creatorPage(const Request& request, const QString& language, const QString& gameId, const QString& what);
  Response balancePage(const Request& request, const QString& language);
  Response checkoutPage(const Request& request, const QString& language, const QString& packageId, const QString& login,
                        const QString& problem, int status = 200);
  Response payment(const Request& request, const QString& language);
  Response friendInvitePage(const Request& request, const QString& language);

  SandboxContext& ctx_;
  MediaService& media_;
  QHash<QString, QString> siteSessions_;  // cookie value -> account id
};

}  // namespace tessora::sandbox
