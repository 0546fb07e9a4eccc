#pragma once

// Identifiers of every text that has its own wordings (see app_string_keys.def).

#include <QtCore/QString>

#include <cstddef>
#include <optional>

namespace tessora {

enum class AppStringKey {
#define TESSORA_TEXT(key) key,
#define TESSORA_TEMPLATE(key) key,
#define TESSORA_TEMPLATE_PART(key) key,
#define TESSORA_PHRASE(key) key,
#include "l10n/app_string_keys.def"
};

inline constexpr std::size_t kAppStringKeyCount = 0
#define TESSORA_TEXT(key) +1
#define TESSORA_TEMPLATE(key) +1
#define TESSORA_TEMPLATE_PART(key) +1
#define TESSORA_PHRASE(key) +1
#include "l10n/app_string_keys.def"
    ;

enum class AppStringKind {
  text,          // plain text, translated by its English wording
  phrase,        // part of an enumeration or composed text, translated by its English wording
  template_,     // text with placeholders and an accessor, translated by its key
  templatePart,  // text with placeholders used inside another accessor, translated by its key
};

// The key's name as written in the data files ("delete" for AppStringKey::delete_).
QString appStringKeyName(AppStringKey key);
std::optional<AppStringKey> appStringKeyFromName(QStringView name);
AppStringKind appStringKind(AppStringKey key);

// Whether the key's translations are looked up by key rather than by English wording.
inline bool isTemplateKind(AppStringKind kind) {
  return kind == AppStringKind::template_ || kind == AppStringKind::templatePart;
}

inline std::size_t appStringIndex(AppStringKey key) { return static_cast<std::size_t>(key); }
inline AppStringKey appStringKeyAt(std::size_t index) { return static_cast<AppStringKey>(index); }

}  // namespace tessora
