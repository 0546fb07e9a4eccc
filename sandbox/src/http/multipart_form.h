#pragma once

// Reads a multipart/form-data request body: its text fields and file parts, by name.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace tessora::sandbox {

struct MultipartPart {
  QString fileName;  // empty for a plain field
  QByteArray contentType;
  QByteArray data;
};

struct MultipartForm {
  QMap<QString, MultipartPart> parts;  // the first part of each name

  QString field(const QString& name) const { return QString::fromUtf8(parts.value(name).data); }
  const MultipartPart* part(const QString& name) const {
    const auto it = parts.constFind(name);
    return it == parts.cend() ? nullptr : &*it;
  }

  // Nothing when the content type names no boundary or the body is not a well-formed form.
  static std::optional<MultipartForm> parse(const QByteArray& contentType, const QByteArray& body);
};

}  // namespace tessora::sandbox
