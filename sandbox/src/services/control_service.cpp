/*
 * Answers the health check and the fault-rule endpoints, reading and changing the FaultInjector
 * that the service holds by reference. A GET on any path other than /health and /faults returns
 * nullopt, as does any method on /faults other than GET, POST or DELETE.
 */
#include "services/control_service.h"

#include "http/sandbox_log.h"

namespace tessora::sandbox {

std::optional<Response> ControlService::handle(const Request& request) {
  if (request.path == QLatin1String("/health") && request.isGet()) {
    // gameServerPort is the context's gamePort, 0 until set.
    return Response::json(Json{{"status", "ok"}, {"gameServerPort", ctx_.gamePort}, {"gameVersion", toStd(gameVersion_)}});
  }
  if (request.path != QLatin1String("/faults")) return std::nullopt;
  if (request.isGet()) return Response::json(Json{{"faults", faults_.toJson()}});
  if (request.method == "DELETE") {
    faults_.clear();
    logLine(QStringLiteral("faults cleared"));
    return Response::json(Json{{"faults", Json::array()}});
  }
  if (request.isPost()) {
    const auto body = request.jsonObject();
    // Refusals here are real HTTP 400 answers, unlike the 200 answers of the auth service.
    if (!body) return Response::detail(400, QStringLiteral("The body must be a JSON object."));
    QString error;
    auto rule = FaultRule::fromJson(*body, &error);
    // fromJson fills error with the reason when it refuses the rule.
    if (!rule) return Response::detail(400, error);
    logLine(QStringLiteral("fault added: ") + FaultRule::kindName(rule->kind) + QStringLiteral(" on ") + rule->path);
    // The answer lists every rule in force after the addition.
    faults_.add(*rule);
    return Response::json(Json{{"faults", faults_.toJson()}});
  }
  return std::nullopt;
}

}  // namespace tessora::sandbox
