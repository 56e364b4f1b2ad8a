#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace zarv::zarvpos_printer {

/// A preference store that cannot be opened: its file exists but is not a JSON object of
/// texts, or cannot be read.
class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The per-user key/text preference store: one JSON object of texts in a file of the
/// application-support folder, read whole when opened and rewritten whole (through a save
/// file, so a failed write leaves the previous file) on every change. UI thread only.
class PreferenceStore {
public:
    /// A store over `filePath`; the default is "zarvpos_preferences.json" in the
    /// application-support folder as it is when the store opens.
    explicit PreferenceStore(QString filePath = {});

    /// Reads the file; a missing file is an empty store. Throws PreferenceStoreError when the
    /// file cannot be read or does not hold a JSON object of texts.
    void open();

    QString filePath() const;
    std::optional<QString> getString(const QString& key) const;
    /// Stores `value` under `key`; false, with the store as it was, when the file could not
    /// be written.
    bool setString(const QString& key, const QString& value);

private:
    QString m_filePath;
    QMap<QString, QString> m_values;
};

} // namespace zarv::zarvpos_printer
