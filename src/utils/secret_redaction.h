#pragma once

// Takes secrets out of a text before it goes to a log. Error texts may carry a request address whose
// query holds the user's id and token, or a fragment of a request or answer body.

#include <QString>

namespace tessora {

// - every address ("scheme://...") loses its query and any user:password part;
// - the value after a name containing "token", "password" or "secret" followed by "=" or ":"
//   (accessToken=..., "password": "...", token: ...) becomes "[REDACTED]";
// - "Bearer <credential>" becomes "Bearer [REDACTED]".
QString redactSecrets(const QString& text);

}  // namespace tessora
