#pragma once

// Takes secrets out of a text before it goes to a log. Error texts may carry a request address whose
// query holds the user's id and token, or a fragment of a request or answer body.

#include <QString>
#include <QStringList>

namespace tessora {

// - every address ("scheme://...") loses its query and any user:password part;
// - the value after a name containing "token", "password" or "secret" followed by "=" or ":"
//   (accessToken=..., "password": "...", token: ...) becomes "[REDACTED]";
//   The same holds for URL-encoded text: accessToken%3Dabc, %22password%22%3A%22abc%22;
// - "Bearer <credential>" and "Basic <credential>" keep only the word.
QString redactSecrets(const QString& text);

// Also replaces each known secret (a token the caller holds) wherever it appears as it is,
// URL-encoded, or base64-encoded (standard or URL-safe alphabet, padded or not). Secrets shorter
// than four characters are too likely to be ordinary text and are not searched for.
QString redactSecrets(const QString& text, const QStringList& knownSecrets);

// The forms of a secret that redactSecrets(text, knownSecrets) searches for, longest first.
QStringList encodedSecretForms(const QString& secret);

}  // namespace tessora
