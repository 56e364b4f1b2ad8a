/*
 * Decodes multipart/form-data bodies and answers the two upload paths from the result.
 * parseFormData() takes the boundary from the Content-Type header and walks the body from
 * delimiter to delimiter, leaving each header block to readPartHeaders(), which reads parameters
 * through headerParameter(). One bad part rejects the whole form, and the handlers turn that into
 * the malformed() reply. The handlers then pick parts by field name with partsNamed(); the
 * uploaded bytes are counted or named in the reply but not stored.
 */
#include "routes_upload.h"

#include <nlohmann/json.hpp>

namespace zarv::fake {

namespace {

using Json = nlohmann::ordered_json;

const QByteArray kCrlf = QByteArrayLiteral("\r\n");

/// The value of parameter `key` in a header such as `form-data; name="a"; filename="b"`,
/// a quoted value unescaped (backslash escapes); none when absent.
std::optional<QByteArray> headerParameter(const QByteArray& header, const QByteArray& key)
{
    qsizetype i = header.indexOf(';');
    // At the top of each turn i is on the semicolon before the next parameter, or -1 when none is
    // left.
    while (i >= 0 && i < header.size()) {
        ++i;
        while (i < header.size() && header[i] == ' ')
            ++i;
        const qsizetype eq = header.indexOf('=', i);
        if (eq < 0)
            return std::nullopt;
        // The name is lowercased before it is compared, so callers must pass `key` in lowercase.
        const QByteArray name = header.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray value;
        if (i < header.size() && header[i] == '"') {
            // Walking the quoted text by hand keeps a semicolon inside it as part of the value,
            // and an escaped quote does not end it. The search for the next semicolon starts only
            // after the closing quote.
            for (++i; i < header.size() && header[i] != '"'; ++i) {
                if (header[i] == '\\' && i + 1 < header.size())
                    ++i;
                value += header[i];
            }
            ++i; // the closing quote
            i = header.indexOf(';', i);
        } else {
            const qsizetype end = header.indexOf(';', i);
            value = header.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end;
        }
        if (name == key)
            return value;
    }
    return std::nullopt;
}

/// A file name as browsers escape it in a form: only the quote, CR and LF are encoded.
QByteArray unescapeFileName(QByteArray name)
{
    // Other percent sequences stay as they are: "a%22b.png" becomes a"b.png, while "100%25.png" is
    // unchanged.
    return name.replace("%22", "\"").replace("%0D", "\r").replace("%0A", "\n");
}

/// Reads the header lines of one part; false when a line is not "name: value".
bool readPartHeaders(const QByteArray& block, FormPart& part)
{
    bool named = false;
    // Splitting at LF leaves a CR at the end of each line, which trimmed() removes.
    for (const QByteArray& line : block.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const qsizetype colon = trimmed.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = trimmed.left(colon).trimmed().toLower();
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        if (name == "content-disposition") {
            if (!value.toLower().startsWith("form-data"))
                return false;
            const auto fieldName = headerParameter(value, "name");
            if (!fieldName)
                return false;
            part.name = QString::fromUtf8(*fieldName);
            named = true;
            if (const auto filename = headerParameter(value, "filename"))
                part.filename = QString::fromUtf8(unescapeFileName(*filename));
        } else if (name == "content-type") {
            part.contentType = value;
        }
    }
    // True only when a content-disposition line with a name was seen; an empty name is still a
    // name.
    return named;
}

Reply malformed()
{
    return Reply::json(R"({"detail":"Malformed multipart form."})", 400);
}

} // namespace

std::optional<QList<FormPart>> parseFormData(const RecordedRequest& request)
{
    const QByteArray contentType = request.header("content-type");
    if (!contentType.toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    // Read from the header as sent, not from a lowercased copy, because a boundary is
    // case-sensitive.
    const auto boundary = headerParameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return std::nullopt;
    const QByteArray& body = request.body;
    const QByteArray delimiter = "--" + *boundary;

    // Anything before the first delimiter is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    pos += delimiter.size();
    QList<FormPart> parts;
    while (true) {
        // At the top of each turn pos is just behind a delimiter. Two dashes there close the form
        // and the rest of the body is ignored; a form closed at once gives an empty list, not a
        // failure.
        if (body.mid(pos, 2) == "--")
            return parts; // the closing delimiter
        if (body.mid(pos, 2) != kCrlf)
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf(kCrlf + kCrlf, pos);
        if (headersEnd < 0)
            return std::nullopt;
        FormPart part;
        if (!readPartHeaders(body.mid(pos, headersEnd - pos), part))
            return std::nullopt;
        const qsizetype contentStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so it is left out of the
        // content, while line breaks within a file are kept. Without it in the search, the same
        // text in the middle of a line would end the part early.
        const qsizetype next = body.indexOf(kCrlf + delimiter, contentStart);
        if (next < 0)
            return std::nullopt;
        part.body = body.mid(contentStart, next - contentStart);
        parts.append(std::move(part));
        pos = next + 2 + delimiter.size();
    }
}

QList<FormPart> partsNamed(const QList<FormPart>& parts, const QString& name)
{
    QList<FormPart> named;
    for (const FormPart& part : parts) {
        if (part.name == name)
            named.append(part);
    }
    return named;
}

void registerUploadRoutes(FakeBackoffice& server)
{
    server.route("POST", QStringLiteral("/upload_file"), [](const RecordedRequest& request) {
        const auto parts = parseFormData(request);
        if (!parts)
            return malformed();
        Json reply = Json::object();
        reply["status"] = "ok";
        reply["files"] = partsNamed(*parts, QStringLiteral("data")).size();
        return Reply::json(QByteArray::fromStdString(reply.dump()));
    });
    server.route("POST", QStringLiteral("/upload_files"), [](const RecordedRequest& request) {
        const auto parts = parseFormData(request);
        if (!parts)
            return malformed();
        const QList<FormPart> brc = partsNamed(*parts, QStringLiteral("brc"));
        // Without a "brc" part the names go under "public"; with several, the first counts.
        const QString branch = brc.isEmpty() ? QStringLiteral("public") : brc.first().text();
        Json names = Json::array();
        // A part without a file name still gets an entry, such as "public/", so the names match
        // the parts one to one.
        for (const FormPart& file : partsNamed(*parts, QStringLiteral("datas")))
            names.push_back((branch + QLatin1Char('/') + file.filename.value_or(QString())).toStdString());
        Json reply = Json::object();
        reply["path"] = names;
        return Reply::json(QByteArray::fromStdString(reply.dump()));
    });
}

} // namespace zarv::fake
