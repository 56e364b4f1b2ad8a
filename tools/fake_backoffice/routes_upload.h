#pragma once

#include "fake_backoffice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zarv::fake {

/// One part of a multipart/form-data body as the back-office read it.
struct FormPart {
    QString name;
    /// The file name of a file part; none for a text field.
    std::optional<QString> filename;
    QByteArray contentType;
    QByteArray body;

    qint64 size() const { return body.size(); }
    QString text() const { return QString::fromUtf8(body); }
};

/// The parts of `request`'s multipart/form-data body, in the order sent; none when the
/// request is not a well-formed form (no boundary, a missing delimiter or closing line, a
/// part without a name).
std::optional<QList<FormPart>> parseFormData(const RecordedRequest& request);

/// The parts named `name`, in order.
QList<FormPart> partsNamed(const QList<FormPart>& parts, const QString& name);

/// The two upload paths:
/// - POST "/upload_file" (log and support files): 200 {"status":"ok","files":<count of
///   "data" parts>} for a well-formed form, 400 otherwise.
/// - POST "/upload_files" (product images): {"path": [one stored name per "datas" part, in
///   order: "<brc>/<file name>"]} for a well-formed form, 400 otherwise.
void registerUploadRoutes(FakeBackoffice& server);

} // namespace zarv::fake
