/*
 * Serves the website pages under "/site". handle splits the path into segments, removes an
 * optional language segment, and sends GET requests to the legal, checkout, character,
 * friend-invitation and creator pages, and POST requests to payment and character save. Every HTML
 * page is built by page, which wraps a body in the shared layout. payment reuses checkoutPage to
 * show a refused purchase again, with the problem text and a 400 or 403 status. characterPage and
 * saveCharacter share siteSessions_: the page signs in with the launcher's query token and sets a
 * cookie that maps to the account, and the save accepts only that cookie.
 */
#include "services/website_service.h"

#include "services/games_service.h"
#include "services/media_service.h"
#include "store/crypto.h"
#include "store/wallet_store.h"

#include <QUrl>
#include <QUrlQuery>

namespace tessora::sandbox {

namespace {

// Only these codes count as a language prefix. "en" is not listed, so "/en/terms" matches no
// route; page falls back to "en" only when no segment was given.
const QStringList kLanguageSegments = {
    QStringLiteral("ua"), QStringLiteral("ru"), QStringLiteral("kk"), QStringLiteral("pl"), QStringLiteral("fr"),
    QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("tr"), QStringLiteral("pt"), QStringLiteral("sl"),
    QStringLiteral("sk"), QStringLiteral("cs"), QStringLiteral("et")};

// One static legal page. path is the single path segment that handle compares, and title and text
// are UTF-8 literals.
struct LegalPage {
  const char* path;
  const char* title;
  const char* text;
};

// handle scans this list in order. The terms, privacy and support pages get extra sections added
// after their text.
const LegalPage kLegalPages[] = {
    {"support", "Support center",
     "Questions about your account, purchases or a game that will not start? Write to support and attach the game's "
     "log (the launcher shows where it is)."},
    {"terms", "Terms of use",
     "These terms describe how the Tessora platform may be used. Section \"payments\" covers VELTOS purchases: they are "
     "final once credited."},
    {"privacy", "Privacy policy",
     "We keep the data needed to run your account and games. Section \"children\" explains parental controls."},
    {"cookie-policy", "Cookie policy", "The website uses cookies to keep you signed in and to remember your language."},
    {"eula", "License agreement", "The launcher and the game client are licensed, not sold, for personal use."},
};

// The sandbox's offer is priced in currencies with two decimals (cents).
QString sandboxPrice(const TopUpPackageRecord& p) {
  // Splits the minor units into whole and cent parts and pads the cents to two digits. For
  // example, 1999 in EUR gives "19.99 EUR", and 505 gives "5.05" rather than "5.5".
  return QStringLiteral("%1.%2 %3").arg(p.priceMinor / 100).arg(p.priceMinor % 100, 2, 10, QLatin1Char('0')).arg(p.moneyCurrency);
}

// The heading carries an id, so a link such as "terms#payments" scrolls to this section. Title and
// text are escaped here.
QString anchorSection(const QString& id, const QString& title, const QString& text) {
  return QStringLiteral("<h2 id=\"") + id + QStringLiteral("\">") + htmlEscape(title) + QStringLiteral("</h2><p>") +
         htmlEscape(text) + QStringLiteral("</p>");
}

}  // namespace

// bodyHtml goes into the page unescaped, so each caller must escape any request or database value
// it puts into the body. Title and language are escaped here.
Response WebsiteService::page(const QString& language, const QString& title, const QString& bodyHtml, int status) {
  const QString lang = language.isEmpty() ? QStringLiteral("en") : language;
  return Response::html(
      QStringLiteral("<!doctype html><html lang=\"") + htmlEscape(lang) +
      QStringLiteral("\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\"><title>") +
      htmlEscape(title) +
      QStringLiteral(" · Tessora</title><style>body{font-family:Montserrat,Roboto,sans-serif;margin:0;background:#12151f;"
                     "color:#e8ecf5}header{padding:1.2em 2em;background:#1d2233;font-weight:bold}main{padding:1em 2em;"
                     "max-width:46em}a{color:#8fb4ff}button{font:inherit;padding:.5em 1.2em;margin-right:.6em}"
                     ".note{color:#9aa3b8;font-size:.9em}.problem{color:#ff8f8f}</style></head><body><header>Tessora · sandbox website</header><main><h1>") +
      htmlEscape(title) + QStringLiteral("</h1>") + bodyHtml + QStringLiteral("<p class=\"note\">Language: ") + htmlEscape(lang) +
      QStringLiteral("</p></main></body></html>"),
      status);
}

// Returns std::nullopt for any path or method it does not serve, including methods other than GET
// and POST.
std::optional<Response> WebsiteService::handle(const Request& request) {
  // request.path is the part after "/site". Empty parts are dropped, so "/terms/" and "//terms"
  // both give ["terms"].
  QStringList s = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (request.isPost()) {
    QString language;
    // POST routes accept the language prefix too, because the checkout form and the character
    // script post to URLs relative to the language page. The language is kept so that a refused
    // payment renders in the same language.
    if (!s.isEmpty() && kLanguageSegments.contains(s[0])) language = s.takeFirst();
    if (s.size() == 2 && s[0] == QLatin1String("balance") && s[1] == QLatin1String("pay")) return payment(request, language);
    if (s.size() == 2 && s[0] == QLatin1String("character") && s[1] == QLatin1String("save")) return saveCharacter(request);
    return std::nullopt;
  }
  if (!request.isGet()) return std::nullopt;
  // Resources without a language segment.
  if (s.size() == 2 && s[0] == QLatin1String("controlmap") && s[1] == QLatin1String("default.joy.json")) {
    return Response::json(Json{{"schemaVersion", 1},
                               {"name", "default"},
                               {"bindings", Json{{"moveForward", "W"}, {"moveBack", "S"}, {"jump", "SPACE"}, {"screenshot", "F2"}}}});
  }
  if (s.size() == 4 && s[0] == QLatin1String("assets") && s[1] == QLatin1String("icons") &&
      s[2] == QLatin1String("gameCategories") &&
      (s[3].endsWith(QLatin1String(".png")) || s[3].endsWith(QLatin1String(".avif")))) {
    const bool avif = s[3].endsWith(QLatin1String(".avif"));
    // Drops the text from the last dot onward to get the icon name. For example, "racing.avif"
    // gives the name "racing" with avif true.
    return media_.categoryIcon(s[3].left(s[3].lastIndexOf(QLatin1Char('.'))), avif);
  }

  QString language;
  if (!s.isEmpty() && kLanguageSegments.contains(s[0])) language = s.takeFirst();
  // Both "/site" and "/site/ua" land here. The links are relative, so they keep the language
  // segment the page was reached with.
  if (s.isEmpty()) {
    return page(language, QStringLiteral("Tessora"),
                QStringLiteral("<p>The platform's website, as the sandbox serves it.</p><ul>"
                               "<li><a href=\"support\">Support</a></li><li><a href=\"terms\">Terms of use</a></li>"
                               "<li><a href=\"privacy\">Privacy policy</a></li><li><a href=\"cookie-policy\">Cookie policy</a></li>"
                               "<li><a href=\"eula\">License agreement</a></li></ul>"));
  }
  if (s.size() == 1) {
    // Legal pages are checked before "balance" and "character", and only for paths with exactly
    // one segment.
    for (const auto& legal : kLegalPages) {
      if (s[0] != QLatin1String(legal.path)) continue;
      QString body = QStringLiteral("<p>") + htmlEscape(QString::fromUtf8(legal.text)) + QStringLiteral("</p>");
      if (s[0] == QLatin1String("terms")) {
        body += anchorSection(QStringLiteral("payments"), QStringLiteral("VELTOS purchase rules"),
                              QStringLiteral("VELTOS are credited to your wallet after the payment is confirmed."));
      }
      if (s[0] == QLatin1String("privacy")) {
        body += anchorSection(QStringLiteral("children"), QStringLiteral("Parental controls"),
                              QStringLiteral("Parents can limit messages and game invitations in the privacy settings."));
      }
      if (s[0] == QLatin1String("support")) {
        body += QStringLiteral("<p>E-mail: <a href=\"mailto:support@127.0.0.1\">support@127.0.0.1</a></p>");
      }
      return page(language, QString::fromUtf8(legal.title), body);
    }
    if (s[0] == QLatin1String("balance")) return balancePage(request, language);
    if (s[0] == QLatin1String("character")) return characterPage(request, language);
  }
  if (s.size() == 2 && s[0] == QLatin1String("friends") && s[1] == QLatin1String("add")) {
    return friendInvitePage(request, language);
  }
  // s[2] is taken as the game id. Any fourth segment other than "edit" or "versions" falls through
  // to nullopt.
  if (s.size() == 4 && s[0] == QLatin1String("creator") && s[1] == QLatin1String("games") &&
      (s[3] == QLatin1String("edit") || s[3] == QLatin1String("versions"))) {
    return creatorPage(request, language, s[2], s[3]);
  }
  return std::nullopt;
}

Response WebsiteService::balancePage(const Request& request, const QString& language) {
  // A first visit has no login and no problem. The package comes from the "packageId" query value,
  // trimmed.
  return checkoutPage(request, language, request.queryValue(QStringLiteral("packageId")).trimmed(), QString(), QString());
}

Response WebsiteService::checkoutPage(const Request& request, const QString& language, const QString& packageId,
                                      const QString& login, const QString& problem, int status) {
  // The form goes to "<site>/[<language>/]balance/pay", wherever this page was reached from.
  const QString site = request.fullPath.left(request.fullPath.size() - request.path.size());
  const QString action = site + (language.isEmpty() ? QString() : QLatin1Char('/') + language) + QStringLiteral("/balance/pay");
  // The package list is read from the database on every render, so a change in availability shows
  // on the next load.
  const QList<TopUpPackageRecord> offer = WalletStore(ctx_.db).packages();
  QString body = QStringLiteral("<p>Top up your VELTOS wallet. This is a test checkout: no money is taken, the VELTOS "
                                "are credited at once.</p>");
  if (!problem.isEmpty()) body += QStringLiteral("<p id=\"problem\" class=\"problem\">") + htmlEscape(problem) + QStringLiteral("</p>");
  if (!packageId.isEmpty()) {
    // The selected id is echoed back (escaped) even when no listed package matches it. In that
    // case no radio button is checked.
    body += QStringLiteral("<p>Selected package: <b>") + htmlEscape(packageId) + QStringLiteral("</b></p>");
  } else {
    body += QStringLiteral("<p>Choose a package to continue.</p>");
  }
  body += QStringLiteral("<form method=\"post\" action=\"") + htmlEscape(action) +
          QStringLiteral("\"><fieldset><legend>Package</legend>");
  for (const TopUpPackageRecord& p : offer) {
    // Packages that are not available are left out of the form. payment refuses them anyway.
    if (!p.available) continue;
    // For example, 500 VELTOS with the title "Starter" gives "Starter · 500 VELTOS". Without a
    // title it gives just "500 VELTOS".
    QString title = QString::number(p.veltosAmount) + QStringLiteral(" VELTOS");
    if (!p.title.isEmpty()) title = p.title + QStringLiteral(" · ") + title;
    body += QStringLiteral("<label><input type=\"radio\" name=\"packageId\" value=\"") + htmlEscape(p.id) + QLatin1Char('"') +
            (p.id == packageId ? QStringLiteral(" checked") : QString()) + QStringLiteral("> ") + htmlEscape(title) +
            QStringLiteral(" — ") + htmlEscape(sandboxPrice(p)) + QStringLiteral("</label><br>");
  }
  // After a refusal the login is filled in again, but the password field always starts empty.
  body += QStringLiteral("</fieldset><p>Sign in to pay: <input name=\"login\" placeholder=\"Login\" value=\"") + htmlEscape(login) +
          QStringLiteral("\" autocomplete=\"username\"> <input name=\"password\" type=\"password\" placeholder=\"Password\""
                         " autocomplete=\"current-password\"></p><p><button id=\"pay\" type=\"submit\">Pay</button></p></form>");
  body += QStringLiteral("<p class=\"note\">The sandbox takes no payments; the purchase is a test.</p>");
  return page(language, QStringLiteral("VELTOS balance"), body, status);
}

// The checks run in a fixed order: the package first (400), then the credentials (403), then the
// purchase. As a result, an unknown package is reported even when the credentials are also wrong.
Response WebsiteService::payment(const Request& request, const QString& language) {
  // An HTML form: "+" stands for a space, everything else is percent-encoded.
  QByteArray form = request.body;
  // QUrlQuery does not read "+" as a space, so it is replaced first. For example, "login=ann+lee"
  // decodes to "ann lee", while a real plus arrives as "%2B" and survives.
  form.replace('+', ' ');
  const QUrlQuery fields(QString::fromUtf8(form));
  const auto field = [&fields](const char* name) { return fields.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
  const QString packageId = field("packageId").trimmed();
  const QString login = field("login").trimmed();
  // The password is not trimmed, so leading or trailing spaces stay part of it.
  const QString password = field("password");

  WalletStore wallets(ctx_.db);
  const auto offered = wallets.package(packageId);
  if (!offered || !offered->available) {
    return checkoutPage(request, language, packageId, login, QStringLiteral("Choose a package that is on sale."), 400);
  }
  // An empty login skips the lookup. An unknown login, an account that cannot sign in and a wrong
  // password all get the same message and status.
  const auto account = login.isEmpty() ? std::nullopt : ctx_.accounts.byLoginOrEmail(login);
  if (!account || !account->canSignIn || !ctx_.accounts.verifyPassword(account->id, password)) {
    return checkoutPage(request, language, packageId, login, QStringLiteral("Wrong login or password."), 403);
  }
  // completePurchase can still refuse, and that case gets the same "not on sale" answer. The page
  // then shows the credited amount and the new balance that it returns.
  const auto purchase = wallets.completePurchase(account->id, packageId);
  if (!purchase) return checkoutPage(request, language, packageId, login, QStringLiteral("Choose a package that is on sale."), 400);
  QString body = QStringLiteral("<p id=\"paid\">Payment complete: <b>+") + QString::number(purchase->package.veltosAmount) +
                 QStringLiteral(" VELTOS</b> for ") + htmlEscape(account->login) + QStringLiteral(" (") +
                 htmlEscape(sandboxPrice(purchase->package)) + QStringLiteral(").</p><p>Your balance: <b id=\"balance\">") +
                 QString::number(purchase->balance) +
                 QStringLiteral(" VELTOS</b></p><p>Return to the launcher and refresh your balance to see it there.</p>");
  return page(language, QStringLiteral("Payment complete"), body);
}

namespace {

// The only colours saveCharacter accepts. The first one is shown for an account that has no saved
// colour yet.
const QStringList kCharacterColours = {QStringLiteral("orange"), QStringLiteral("teal"), QStringLiteral("violet")};
constexpr char kSiteSessionCookie[] = "tessora_site_session";

// Creates the table if it is missing on every call, then returns the stored colour, or the default
// when the account has no row.
QString characterColour(Database& db, const QString& accountId) {
  db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS site_characters (account_id TEXT PRIMARY KEY, colour TEXT NOT NULL)"));
  QSqlQuery q = db.exec(QStringLiteral("SELECT colour FROM site_characters WHERE account_id = ?"), {accountId});
  return q.next() ? q.value(0).toString() : kCharacterColours.first();
}

}  // namespace

// Splits the Cookie header on ';' and trims each part. The first part with the session name whose
// value is a known session gives the account, and unknown values are skipped, so a later cookie
// with the same name can still match.
std::optional<QString> WebsiteService::siteSessionAccount(const Request& request) const {
  const QList<QByteArray> cookies = request.header("cookie").split(';');
  for (const QByteArray& cookie : cookies) {
    const QByteArray trimmed = cookie.trimmed();
    const QByteArray prefix = QByteArray(kSiteSessionCookie) + '=';
    if (!trimmed.startsWith(prefix)) continue;
    const auto found = siteSessions_.constFind(QString::fromLatin1(trimmed.mid(prefix.size())));
    if (found != siteSessions_.constEnd()) return *found;
  }
  return std::nullopt;
}

Response WebsiteService::characterPage(const Request& request, const QString& language) {
  // The launcher passes its user id and access token in the query string. The website session
  // below is issued only when these authenticate.
  const auto account = ctx_.accounts.authenticate(request.queryValue(QStringLiteral("launcherUserId")),
                                                  request.queryValue(QStringLiteral("launcherAccessToken")));
  const bool onboarding = request.queryValue(QStringLiteral("onboarding")) == QLatin1String("1");
  // A website session this browser already had (the launcher's view should never bring one from an
  // earlier sign-in).
  const auto earlier = siteSessionAccount(request);
  QString body;
  // Shows the login of the account behind the cookie the browser sent, or the raw account id if
  // that account no longer exists.
  if (earlier) {
    const auto earlierAccount = ctx_.accounts.byId(*earlier);
    body += QStringLiteral("<p class=\"note\">Website session of <span id=\"earlier-session\">") +
            htmlEscape(earlierAccount ? earlierAccount->login : *earlier) + QStringLiteral("</span> sent along.</p>");
  }
  // A page for a visitor who is not signed in sets no cookie, so saveCharacter will refuse a save
  // from that page.
  if (!account) {
    body += QStringLiteral("<p id=\"signed-out\">Not signed in: open this page from the launcher.</p>");
    return page(language, QStringLiteral("Character"), body);
  }
  const QString colour = characterColour(ctx_.db, account->id);
  body += QStringLiteral("<p>Signed in as <b id=\"login\">") + htmlEscape(account->login) + QStringLiteral("</b>.</p>");
  if (onboarding) body += QStringLiteral("<p id=\"welcome\">Welcome! Make your character before the first game.</p>");
  // The figure's background and the text both show the saved colour name.
  body += QStringLiteral("<div id=\"figure\" style=\"width:calc(min(40vw,160px));height:160px;border-radius:16px;background:") +
          colour + QStringLiteral("\"></div><p>Saved colour: <b id=\"colour\">") + colour + QStringLiteral("</b></p><p>");
  for (const QString& choice : kCharacterColours) {
    body += QStringLiteral("<label><input type=\"radio\" name=\"colour\" value=\"") + choice + QLatin1Char('"') +
            (choice == colour ? QStringLiteral(" checked") : QString()) + QStringLiteral("> ") + choice +
            QStringLiteral("</label> ");
  }
  // The save posts to the relative URL "character/save". From "/site/ua/character" this resolves
  // to "/site/ua/character/save", which handle's POST branch accepts after removing the language.
  // Done and Skip send {"action": ...} to the launcher's TessoraCharacterFlow handler when it
  // exists, and otherwise only show a status line. showSize reads the launcher's width and height
  // custom properties when the window is resized.
  body += QStringLiteral(
      "</p><p><button id=\"save\">Save character</button><button id=\"done\">Done</button>"
      "<button id=\"skip\">Skip</button></p><p id=\"status\" class=\"note\"></p>"
      "<p class=\"note\">Launcher view: <span id=\"size\">unknown</span> · <a id=\"support\" href=\"support\">Support</a>"
      " · <a id=\"outside\" href=\"https://example.org/characters\">Character gallery</a></p>"
      "<script>"
      "function tell(action){var m=JSON.stringify({action:action});"
      "if(window.TessoraCharacterFlow&&window.TessoraCharacterFlow.postMessage){window.TessoraCharacterFlow.postMessage(m);}"
      "else{document.getElementById('status').textContent='Finished ('+action+')';}}"
      "function showSize(){var s=getComputedStyle(document.documentElement);"
      "var w=s.getPropertyValue('--tessora-launcher-width').trim(),h=s.getPropertyValue('--tessora-launcher-height').trim();"
      "if(w&&h)document.getElementById('size').textContent=w+' x '+h;}"
      "window.addEventListener('resize',showSize);"
      "document.getElementById('save').onclick=function(){"
      "var picked=document.querySelector('input[name=colour]:checked');if(!picked)return;"
      "fetch('character/save',{method:'POST',credentials:'same-origin',headers:{'content-type':'application/x-www-form-urlencoded'},"
      "body:'colour='+encodeURIComponent(picked.value)}).then(function(r){return r.json();}).then(function(a){"
      "if(a.type!=='success'){document.getElementById('status').textContent='Not saved';return;}"
      "document.getElementById('colour').textContent=a.colour;document.getElementById('figure').style.background=a.colour;"
      "document.getElementById('status').textContent='Saved';});};"
      "document.getElementById('done').onclick=function(){tell('done')};"
      "document.getElementById('skip').onclick=function(){tell('skip')};</script>");
  Response response = page(language, QStringLiteral("Character"), body);
  // The token signs the player in; later requests of this page go by the website's own session.
  const QString session = randomToken(24);
  siteSessions_.insert(session, account->id);
  // Path=/site sends the cookie to both the page and the save endpoint under any language prefix.
  // HttpOnly keeps it away from the page's script, and SameSite=Strict keeps cross-site requests
  // from carrying it.
  response.extraHeaders.append({"set-cookie", QByteArray(kSiteSessionCookie) + '=' + session.toLatin1() +
                                                  "; Path=/site; HttpOnly; SameSite=Strict"});
  return response;
}

// Answers JSON: 403 without a known website session, 400 for a colour outside kCharacterColours,
// and otherwise a success response carrying the saved colour, which the page's script displays.
Response WebsiteService::saveCharacter(const Request& request) {
  const auto accountId = siteSessionAccount(request);
  if (!accountId) return Response::json(Json{{"type", "error"}, {"error", "not signed in"}}, 403);
  QByteArray form = request.body;
  form.replace('+', ' ');
  const QString colour = QUrlQuery(QString::fromUtf8(form)).queryItemValue(QStringLiteral("colour"), QUrl::FullyDecoded);
  if (!kCharacterColours.contains(colour)) return Response::json(Json{{"type", "error"}, {"error", "unknown colour"}}, 400);
  // Called for its CREATE TABLE step only, so that the INSERT below has a table to write to.
  characterColour(ctx_.db, *accountId);
  // Inserts or replaces the single row per account, so saving twice keeps only the latest colour.
  ctx_.db.exec(QStringLiteral("INSERT INTO site_characters (account_id, colour) VALUES (?, ?)"
                              " ON CONFLICT(account_id) DO UPDATE SET colour = excluded.colour"),
               {*accountId, colour});
  return Response::json(Json{{"type", "success"}, {"colour", colour.toStdString()}});
}

Response WebsiteService::friendInvitePage(const Request& request, const QString& language) {
  // An empty or all-space token gives the "incomplete" page instead of a launcher link.
  const QString token = request.queryValue(QStringLiteral("invite")).trimmed();
  QUrl link(QStringLiteral("tessora://friends"));
  QUrlQuery query;
  // Percent-encoding the token keeps characters such as '&' or '=' from splitting the query of the
  // link.
  query.addQueryItem(QStringLiteral("invite"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
  link.setQuery(query);
  const QString body =
      token.isEmpty()
          ? QStringLiteral("<p>This invitation link is incomplete.</p>")
          : QStringLiteral("<p>A player invited you to be friends on Tessora.</p><p><a href=\"") +
                htmlEscape(link.toString(QUrl::FullyEncoded)) +
                QStringLiteral("\">Open in Tessora Launcher</a></p>");
  return page(language, QStringLiteral("Friend invitation"), body);
}

// Reads the same launcher query credentials as characterPage, but sets no website session.
Response WebsiteService::creatorPage(const Request& request, const QString& language, const QString& gameId,
                                     const QString& what) {
  const auto account = ctx_.accounts.authenticate(request.queryValue(QStringLiteral("launcherUserId")),
                                                  request.queryValue(QStringLiteral("launcherAccessToken")));
  GameDirectory games(ctx_.db);
  const auto game = games.game(gameId);
  const QString title = what == QLatin1String("edit") ? QStringLiteral("Edit game") : QStringLiteral("Game versions");
  if (!account) return page(language, title, QStringLiteral("<p>Sign in from the launcher to manage your games.</p>"));
  // A game that does not exist and a game the account has no role for get the same answer, so the
  // page does not reveal which games exist.
  if (!game || games.accessRole(*game, &*account).isEmpty()) {
    return page(language, title, QStringLiteral("<p>You cannot manage this game.</p>"));
  }
  QString body = QStringLiteral("<p><b>") + htmlEscape(game->name) + QStringLiteral("</b> (") + htmlEscape(game->id) +
                 QStringLiteral(")</p>");
  if (what == QLatin1String("edit")) {
    body += QStringLiteral("<p>") + htmlEscape(game->fullDescription) + QStringLiteral("</p><p>Published: ") +
            (game->published ? QStringLiteral("yes") : QStringLiteral("no")) + QStringLiteral(", private: ") +
            (game->isPrivate ? QStringLiteral("yes") : QStringLiteral("no")) + QStringLiteral("</p>");
  } else {
    body += QStringLiteral("<ul>");
    // Lists the game's versions newest first, by creation time, each with its status name and core
    // version.
    QSqlQuery q = ctx_.db.exec(QStringLiteral("SELECT version, status_name, core_version FROM game_versions WHERE game_id = ?"
                                              " ORDER BY created_ms DESC"),
                               {game->id});
    while (q.next()) {
      body += QStringLiteral("<li>") + htmlEscape(q.value(0).toString()) + QStringLiteral(" · ") +
              htmlEscape(q.value(1).toString()) + QStringLiteral(" · core ") + htmlEscape(q.value(2).toString()) +
              QStringLiteral("</li>");
    }
    body += QStringLiteral("</ul>");
  }
  return page(language, title, body);
}

}  // namespace tessora::sandbox
