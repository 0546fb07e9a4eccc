#pragma once

// Reads a multipart/form-data request body: its text fields and its files. Both the form with a
// declared length and a chunked upload arrive here as one complete body.

#include "http/sandbox_http.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace tessora::sandbox {

struct UploadFile {
  QString fileName;
  QByteArray contentType;
  QByteArray data;
};

struct UploadForm {
  QHash<QString, QString> fields;
  QHash<QString, UploadFile> files;  // by the part's name
};

// nullopt when the request is not multipart/form-data or its body does not follow the boundary.
std::optional<UploadForm> parseUploadForm(const Request& request);

}  // namespace tessora::sandbox
