#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <qcorotask.h>

#include <functional>

namespace zarv {

class DialogRoute;
class LogService;
class QirLoading;

/// Sends a log upload request and reports whether the back-office accepted it: the form of
/// HttpService::logFile. The request holds "brc" (text), "filename" (text) and "data" (the
/// list of file paths); the progress callback receives 0 … 100.
using LogFileUpload =
    std::function<QCoro::Task<bool>(QVariantMap request, std::function<void(double)> onProgress)>;

/// The upload every UploadFileDialog uses unless it is given its own: the HTTP client's
/// log-file upload installs itself here when it starts. Until one is installed, uploads
/// fail (the dialog reports the failure and keeps the log).
void installLogFileUpload(LogFileUpload upload);
LogFileUpload installedLogFileUpload();

/// One file to upload.
struct UploadFile {
    QString path;
    QString name;
    qint64 size = 0;
};

struct UploadFileDialogSettings {
    /// The file to send (the application's log file).
    QString filePath{};
    /// The branch code; "public" is sent when it is empty.
    QString brc{};
    /// The upload; none: the installed one.
    LogFileUpload upload{};
    /// Empties the log after a successful upload; none: the registered LogService's.
    std::function<QCoro::Task<>()> clearLog{};
};

/// The content of the log upload dialog: a centred QirLoading whose caption is the
/// progress ("0%" … "100%"). After its first frame it sends the file; then it shows
/// "Лог файл амжилттай илгээлээ." and empties the log, or "Лог файл илгээх үйлдэл
/// амжилтгүй!!!" and keeps it, and closes its dialog. A missing file counts as a failed
/// upload. The user cannot close it.
class UploadFileDialog : public QWidget {
    Q_OBJECT
public:
    explicit UploadFileDialog(UploadFileDialogSettings settings, QWidget* parent = nullptr);

    static QString successMessage();
    static QString failureMessage();

    /// The request for `files`: "brc" ("public" for an empty code), "filename" (the names
    /// joined by ","), "data" (the paths, in order).
    static QVariantMap uploadRequest(const QList<UploadFile>& files, const QString& brc);
    /// False at once for no files; otherwise the outcome of `upload` with the request.
    static QCoro::Task<bool> uploadFile(QList<UploadFile> files, QString brc, LogFileUpload upload,
                                        std::function<void(double)> onProgress);
    /// The part of `path` after its last "/".
    static QString fileNameOf(const QString& path);

    /// The progress, 0 … 100.
    double progress() const { return m_progress; }
    QString progressCaption() const;
    QirLoading* loading() const { return m_loading; }
    /// Whether the upload step has ended (the dialog then closes).
    bool isFinished() const { return m_finished; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> run();
    void setProgress(double percent);

    UploadFileDialogSettings m_settings;
    QirLoading* m_loading;
    double m_progress = 0;
    bool m_started = false;
    bool m_finished = false;
};

/// Opens the log upload dialog ("Лог файл илгээж байна", no title row, not closed by a
/// click outside) for the log file of `log` and `brc` (may be empty: the upload then says
/// "public"). Returns the open dialog, or null when there is no window to show it over; the
/// upload itself runs on inside the dialog, which closes by itself.
DialogRoute* shareLogFile(LogService& log, const QString& brc);

} // namespace zarv
