/*
 * Parses a multipart/form-data body by walking from one boundary delimiter to the next. boundaryOf
 * takes the boundary from the content type. parse then reads each part's headers, its name and
 * file name from Content-Disposition, and its data up to the next delimiter. Any missing separator
 * or delimiter rejects the whole body.
 */
#include "http/multipart_form.h"

#include <QList>

namespace tessora::sandbox {

namespace {

QByteArray boundaryOf(const QByteArray& contentType) {
  // The type check ignores case and surrounding spaces. The scan also visits the first parameter,
  // which can never start with "boundary=".
  if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) return {};
  for (const QByteArray& parameter : contentType.split(';')) {
    const QByteArray trimmed = parameter.trimmed();
    if (!trimmed.toLower().startsWith("boundary=")) continue;
    QByteArray value = trimmed.mid(9);
    // Surrounding quotes are removed: boundary="abc" gives abc.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
    return value;
  }
  return {};
}

// The value of `name="..."` in a Content-Disposition header.
QString dispositionValue(const QByteArray& header, const QByteArray& name) {
  const QByteArray key = name + "=\"";
  // Finds the first occurrence of the key followed by an opening quote and takes the text up to
  // the next double quote.
  const qsizetype start = header.indexOf(key);
  if (start < 0) return {};
  const qsizetype from = start + key.size();
  const qsizetype end = header.indexOf('"', from);
  if (end < 0) return {};
  return QString::fromUtf8(header.mid(from, end - from));
}

}  // namespace

std::optional<MultipartForm> MultipartForm::parse(const QByteArray& contentType, const QByteArray& body) {
  const QByteArray boundary = boundaryOf(contentType);
  if (boundary.isEmpty()) return std::nullopt;
  const QByteArray delimiter = "--" + boundary;
  MultipartForm form;
  // Any preamble before the first delimiter is skipped.
  qsizetype position = body.indexOf(delimiter);
  if (position < 0) return std::nullopt;
  for (;;) {
    position += delimiter.size();
    // A delimiter followed by "--" ends the form; whatever follows it is ignored.
    if (body.mid(position, 2) == "--") return form;  // the closing delimiter
    if (body.mid(position, 2) != "\r\n") return std::nullopt;
    position += 2;
    const qsizetype headEnd = body.indexOf("\r\n\r\n", position);
    if (headEnd < 0) return std::nullopt;
    // Headers are split on LF only; each line is trimmed below, which removes the CR.
    const QList<QByteArray> headers = body.mid(position, headEnd - position).split('\n');
    const qsizetype dataStart = headEnd + 4;
    // The data ends before the CRLF that precedes the next delimiter, so that CRLF is not part of
    // the data.
    const QByteArray separator = QByteArray("\r\n") + delimiter;
    const qsizetype next = body.indexOf(separator, dataStart);
    if (next < 0) return std::nullopt;
    MultipartPart part;
    QString name;
    for (const QByteArray& raw : headers) {
      const QByteArray line = raw.trimmed();
      const QByteArray lower = line.toLower();
      if (lower.startsWith("content-disposition:")) {
        name = dispositionValue(line, "name");
        part.fileName = dispositionValue(line, "filename");
      } else if (lower.startsWith("content-type:")) {
        part.contentType = line.mid(13).trimmed();
      }
    }
    part.data = body.mid(dataStart, next - dataStart);
    // The first part of each name is kept; later duplicates and parts without a name are
    // discarded.
    if (!name.isEmpty() && !form.parts.contains(name)) form.parts.insert(name, std::move(part));
    // Skips only the CRLF, so the next turn of the loop starts by stepping over the delimiter
    // itself.
    position = next + 2;
  }
}

}  // namespace tessora::sandbox
