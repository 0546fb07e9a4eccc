/*
 * Parses a multipart/form-data request body into text fields and files by walking the boundary
 * delimiters. Each part's Content-Disposition and Content-Type headers are collected. The part
 * becomes a file when the disposition has "filename=" and a field otherwise. Any broken separator
 * or missing delimiter rejects the whole body.
 */
#include "http/multipart_upload.h"

#include <QRegularExpression>

namespace tessora::sandbox {

namespace {

QByteArray boundaryOf(const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  // The first parameter must be exactly multipart/form-data, ignoring case and spaces; the
  // boundary is looked for only among the later parameters.
  if (parts.isEmpty() || parts.first().trimmed().toLower() != "multipart/form-data") return {};
  for (const QByteArray& part : parts.mid(1)) {
    const QByteArray item = part.trimmed();
    if (item.toLower().startsWith("boundary=")) {
      QByteArray value = item.mid(9);
      if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
      return value;
    }
  }
  return {};
}

QString dispositionValue(const QByteArray& disposition, const char* key) {
  // The match is anchored at the start or after a ";", so "name" does not match inside "filename":
  // for form-data; name="doc"; filename="a.zip" the key name gives doc and filename gives a.zip.
  const QRegularExpression pattern(QStringLiteral("(?:^|;)\\s*%1=\"([^\"]*)\"").arg(QString::fromLatin1(key)));
  return pattern.match(QString::fromUtf8(disposition)).captured(1);
}

}  // namespace

std::optional<UploadForm> parseUploadForm(const Request& request) {
  const QByteArray boundary = boundaryOf(request.header("content-type"));
  if (boundary.isEmpty()) return std::nullopt;
  const QByteArray delimiter = "--" + boundary;
  const QByteArray& body = request.body;
  UploadForm form;
  // Any preamble before the first delimiter is skipped.
  qsizetype at = body.indexOf(delimiter);
  if (at < 0) return std::nullopt;
  while (true) {
    at += delimiter.size();
    if (body.mid(at, 2) == "--") return form;  // the closing delimiter
    if (body.mid(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    const qsizetype headEnd = body.indexOf(QByteArrayView("\r\n\r\n"), at);
    if (headEnd < 0) return std::nullopt;
    QByteArray disposition, contentType;
    // Lines without a colon are ignored. Header names are compared in lower case, and a repeated
    // header keeps its last value.
    for (const QByteArray& line : body.mid(at, headEnd - at).split('\n')) {
      const QByteArray trimmed = line.trimmed();
      const qsizetype colon = trimmed.indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = trimmed.left(colon).trimmed().toLower();
      if (name == "content-disposition") disposition = trimmed.mid(colon + 1).trimmed();
      if (name == "content-type") contentType = trimmed.mid(colon + 1).trimmed();
    }
    const qsizetype dataStart = headEnd + 4;
    const QByteArray separator = QByteArray("\r\n") + delimiter;
    const qsizetype next = body.indexOf(separator, dataStart);
    if (next < 0) return std::nullopt;
    const QByteArray data = body.mid(dataStart, next - dataStart);
    const QString name = dispositionValue(disposition, "name");
    // The mere presence of "filename=" makes the part a file, even with an empty file name.
    if (disposition.contains("filename=")) {
      // QHash::insert replaces an earlier entry, so the last part of a name wins; a part without a
      // name is stored under the empty key.
      form.files.insert(name, UploadFile{dispositionValue(disposition, "filename"), contentType, data});
    } else {
      form.fields.insert(name, QString::fromUtf8(data));
    }
    // Skips the CRLF so the next turn of the loop steps over the delimiter.
    at = next + 2;
  }
}

}  // namespace tessora::sandbox
