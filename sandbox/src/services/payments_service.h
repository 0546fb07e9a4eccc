#pragma once

// The payments service ("/payments"): the top-up packages on offer and the VELTOS balance of a
// signed-in account. Purchases are made on the website's checkout page (WebsiteService).
//   GET  /payments/topup/packages   {"type":"success","items":[...]} in the order of the offer
//   POST /payments/balance          {"userId","accessToken"} → {"type":"success","balance":N,"currency":"VELTOS"}
// A refusal is an HTTP 200 answer whose "type" is "error", with the reason in "error".

#include "http/sandbox_http.h"
#include "sandbox_context.h"

namespace tessora::sandbox {

class PaymentsService : public Service {
 public:
  explicit PaymentsService(SandboxContext& context) : ctx_(context) {}
  QString prefix() const override { return QStringLiteral("/payments"); }
  std::optional<Response> handle(const Request& request) override;

 private:
  Response packages();
  Response balance(const Request& request);

  SandboxContext& ctx_;
};

}  // namespace tessora::sandbox
