/*
 * Serves the payments routes. handle dispatches on the method and the exact path, and returns
 * nullopt for anything else so that other services can answer. packages reads the offer through a
 * WalletStore over the shared database and turns each record into a JSON item, leaving out empty
 * titles and store product ids. balance checks the body, authenticates the account from the
 * request and reports its wallet balance.
 */
#include "services/payments_service.h"

#include "store/wallet_store.h"

namespace tessora::sandbox {

namespace {

// Refusals keep HTTP 200 and signal failure only through "type":"error" with the reason text.
Response refusal(const char* reason) { return Response::json(Json{{"type", "error"}, {"error", reason}}); }

}  // namespace

std::optional<Response> PaymentsService::handle(const Request& request) {
  if (request.isGet() && request.path == QLatin1String("/topup/packages")) return packages();
  if (request.isPost() && request.path == QLatin1String("/balance")) return balance(request);
  return std::nullopt;
}

Response PaymentsService::packages() {
  Json items = Json::array();
  // Items keep the store's order. The price goes out in minor units under realMoneyAmount, next to
  // the package's own money currency.
  for (const TopUpPackageRecord& p : WalletStore(ctx_.db).packages()) {
    Json item = Json::object();
    item["id"] = toStd(p.id);
    if (!p.title.isEmpty()) item["title"] = toStd(p.title);
    item["veltosAmount"] = p.veltosAmount;
    item["realMoneyAmount"] = p.priceMinor;
    item["currency"] = "VELTOS";
    item["realMoneyCurrency"] = toStd(p.moneyCurrency);
    item["available"] = p.available;
    if (!p.appleProductId.isEmpty()) item["appleProductId"] = toStd(p.appleProductId);
    if (!p.googleProductId.isEmpty()) item["googlePlayProductId"] = toStd(p.googleProductId);
    items.push_back(std::move(item));
  }
  return Response::json(Json{{"type", "success"}, {"items", std::move(items)}});
}

Response PaymentsService::balance(const Request& request) {
  // The body's shape is checked before authentication. A body that is not an object gets a 400
  // even with valid credentials, while bad credentials get the 200 refusal.
  if (!request.jsonObject()) return Response::detail(400, QStringLiteral("The body must be a JSON object."));
  const auto account = ctx_.accounts.authenticateRequest(request);
  if (!account) return refusal("Invalid user or access token.");
  return Response::json(Json{{"type", "success"}, {"balance", WalletStore(ctx_.db).balance(account->id)}, {"currency", "VELTOS"}});
}

}  // namespace tessora::sandbox
