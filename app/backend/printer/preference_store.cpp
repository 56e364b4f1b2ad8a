/*
 * Keeps a map of texts in memory in step with a JSON file. open fills the map, getString answers
 * from memory alone, and setString writes the file before it changes the map. open has to come
 * before setString, because a write from an unopened store would replace an existing file with
 * just the new key.
 */
#include "backend/printer/preference_store.h"

#include "utilities/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace zarv::zarvpos_printer {

PreferenceStore::PreferenceStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString PreferenceStore::filePath() const
{
    if (!m_filePath.isEmpty())
        return m_filePath;
    return QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("zarvpos_preferences.json"));
}

void PreferenceStore::open()
{
    // Fixes the default path, so later writes go to the file that was read.
    m_filePath = filePath();
    m_values.clear();
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw PreferenceStoreError("cannot read " + m_filePath.toStdString() + ": " + file.errorString().toStdString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // An empty file fails here, unlike a missing one, and so does a valid JSON array.
    if (!document.isObject())
        throw PreferenceStoreError(m_filePath.toStdString() + " is not a JSON object: " +
                                   parseError.errorString().toStdString());
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            throw PreferenceStoreError(m_filePath.toStdString() + ": the value of " + it.key().toStdString() +
                                       " is not text");
        m_values.insert(it.key(), it.value().toString());
    }
}

std::optional<QString> PreferenceStore::getString(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

bool PreferenceStore::setString(const QString& key, const QString& value)
{
    // The change is made on a copy, so the early returns below leave m_values untouched.
    QMap<QString, QString> next = m_values;
    next.insert(key, value);
    QJsonObject object;
    for (auto it = next.constBegin(); it != next.constEnd(); ++it)
        object.insert(it.key(), it.value());
    const QString path = filePath();
    // The result is not needed: if the folder could not be made, opening the file fails next.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        return false;
    m_values = std::move(next);
    return true;
}

} // namespace zarv::zarvpos_printer
