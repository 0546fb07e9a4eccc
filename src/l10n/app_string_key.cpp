/*
 * Builds a table of each key's identifier and kind from the same key list as the enum, in the
 * enum's order, so a key's integer value is its index. The names are derived once from that table,
 * and a hash built once from them maps names back to keys.
 */
#include "l10n/app_string_key.h"

#include <QtCore/QHash>

#include <array>

namespace tessora {

namespace {

struct KeyInfo {
  const char* identifier;
  AppStringKind kind;
};

// One entry per key, in the order of app_string_keys.def, the same order the enum follows, so
// entry i describes the key whose value is i.
constexpr std::array<KeyInfo, kAppStringKeyCount> kKeyInfo{{
#define TESSORA_TEXT(key) {#key, AppStringKind::text},
#define TESSORA_TEMPLATE(key) {#key, AppStringKind::template_},
#define TESSORA_TEMPLATE_PART(key) {#key, AppStringKind::templatePart},
#define TESSORA_PHRASE(key) {#key, AppStringKind::phrase},
#include "l10n/app_string_keys.def"
}};

const QStringList& keyNames() {
  static const QStringList names = [] {
    QStringList list;
    list.reserve(int(kKeyInfo.size()));
    for (const auto& info : kKeyInfo) {
      QString name = QString::fromLatin1(info.identifier);
      // C++ keywords carry a trailing underscore in code only.
      if (name.endsWith(u'_')) name.chop(1);
      list.append(name);
    }
    return list;
  }();
  return names;
}

}  // namespace

QString appStringKeyName(AppStringKey key) { return keyNames().at(int(appStringIndex(key))); }

std::optional<AppStringKey> appStringKeyFromName(QStringView name) {
  static const QHash<QString, AppStringKey> byName = [] {
    QHash<QString, AppStringKey> map;
    const QStringList& names = keyNames();
    for (int i = 0; i < names.size(); ++i) map.insert(names.at(i), appStringKeyAt(std::size_t(i)));
    return map;
  }();
  // Names match exactly, case included; an unknown name gives none.
  const auto it = byName.constFind(name.toString());
  if (it == byName.constEnd()) return std::nullopt;
  return *it;
}

AppStringKind appStringKind(AppStringKey key) { return kKeyInfo.at(appStringIndex(key)).kind; }

}  // namespace tessora
