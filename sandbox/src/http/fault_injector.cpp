/*
 * Reads fault rules from JSON, writes them back, and picks the rule that applies to a request
 * path. kKindNames is the one table linking each kind to its name; kindName and fromJson both go
 * through it, so a new kind needs an entry there. take scans the rules in the order they were
 * added and uses up the counted ones.
 */
#include "http/fault_injector.h"

namespace tessora::sandbox {

namespace {
struct KindName {
  FaultRule::Kind kind;
  const char* name;
};
constexpr KindName kKindNames[] = {
    {FaultRule::Kind::status, "status"},     {FaultRule::Kind::stall, "stall"},
    {FaultRule::Kind::drop, "drop"},         {FaultRule::Kind::truncate, "truncate"},
    {FaultRule::Kind::corrupt, "corrupt"},   {FaultRule::Kind::noLength, "no-length"},
    {FaultRule::Kind::slow, "slow"},
};

// Yields a value only for a JSON integer. A float, a string or null gives nothing, so the caller
// keeps its default.
std::optional<int> intField(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_number_integer()) return int(it->get<long long>());
  return std::nullopt;
}
}  // namespace

bool FaultRule::matches(const QString& fullPath) const {
  if (path.endsWith(QLatin1Char('*'))) return fullPath.startsWith(path.chopped(1));
  return fullPath == path;
}

QString FaultRule::kindName(Kind kind) {
  for (const auto& entry : kKindNames) {
    if (entry.kind == kind) return QString::fromLatin1(entry.name);
  }
  // A kind missing from the table gives an empty name.
  return {};
}

Json FaultRule::toJson() const {
  Json out = Json::object();
  out["path"] = toStd(path);
  out["kind"] = toStd(kindName(kind));
  // Only the setting that belongs to the kind is written; remaining is always written.
  if (kind == Kind::status) out["status"] = status;
  if (kind == Kind::stall) out["delayMs"] = delayMs;
  if (kind == Kind::slow) out["bytesPerSecond"] = bytesPerSecond;
  out["remaining"] = remaining;
  return out;
}

std::optional<FaultRule> FaultRule::fromJson(const Json& object, QString* error) {
  FaultRule rule;
  rule.path = jsonText(object, "path").trimmed();
  if (!rule.path.startsWith(QLatin1Char('/'))) {
    *error = QStringLiteral("\"path\" must be a request path starting with \"/\".");
    return std::nullopt;
  }
  // The kind is trimmed and lower-cased before the lookup, so " Stall " is accepted as stall.
  const QString kind = jsonText(object, "kind").trimmed().toLower();
  bool known = false;
  for (const auto& entry : kKindNames) {
    if (kind == QLatin1String(entry.name)) {
      rule.kind = entry.kind;
      known = true;
    }
  }
  if (!known) {
    QStringList names;
    for (const auto& entry : kKindNames) names << QString::fromLatin1(entry.name);
    *error = QStringLiteral("\"kind\" must be one of: ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
    return std::nullopt;
  }
  if (auto status = intField(object, "status")) rule.status = *status;
  // The status is checked for every kind, so an absent status keeps 503 and passes.
  if (rule.status < 100 || rule.status > 599) {
    *error = QStringLiteral("\"status\" must be an HTTP status code.");
    return std::nullopt;
  }
  // Negative delays become 0, which for a stall means never answering; the pace is at least 1 byte
  // per second.
  if (auto delay = intField(object, "delayMs")) rule.delayMs = std::max(0, *delay);
  if (auto pace = intField(object, "bytesPerSecond")) rule.bytesPerSecond = std::max(1, *pace);
  // A positive "times" is a count; 0 or a negative value becomes -1, meaning every request.
  if (auto times = intField(object, "times")) rule.remaining = *times > 0 ? *times : -1;
  return rule;
}

Json FaultInjector::toJson() const {
  Json list = Json::array();
  for (const auto& rule : rules_) list.push_back(rule.toJson());
  return list;
}

std::optional<FaultRule> FaultInjector::take(const QString& fullPath) {
  for (qsizetype i = 0; i < rules_.size(); ++i) {
    if (!rules_[i].matches(fullPath)) continue;
    // The copy is taken before the count drops: with remaining 1, the caller gets a rule showing
    // 1, and the stored rule reaches 0 and is removed.
    FaultRule rule = rules_[i];
    if (rules_[i].remaining > 0 && --rules_[i].remaining == 0) rules_.removeAt(i);
    return rule;
  }
  return std::nullopt;
}

}  // namespace tessora::sandbox
