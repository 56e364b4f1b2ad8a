/*
 * Sends the log file from inside a dialog and reports the outcome as a toast. shareLogFile
 * prepares the settings and opens the dialog; its first show event queues run, which checks the
 * file, awaits uploadFile, shows the toast, empties the log after a success and closes the dialog.
 * The upload comes from the settings or else from one process-wide slot filled by
 * installLogFileUpload. The dialog can be destroyed during an await, so run checks a QPointer
 * before it touches members again.
 */
#include "kit/dialogs/upload_file_dialog.h"

#include "foundation/log/log_service.h"
#include "foundation/runtime/hook_tables.h"
#include "foundation/runtime/service_locator.h"
#include "kit/controls/qir_loading.h"
#include "kit/dialogs/dialog_route.h"
#include "kit/dialogs/dialog_service.h"
#include "kit/overlay/toast_service.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zarv {

namespace {

LogFileUpload& installed()
{
    // Created empty on the first call, so it can be filled during start-up regardless of the order
    // in which static objects are initialised.
    static LogFileUpload upload;
    return upload;
}

void toast(bool success)
{
    const auto toasts = getIt.find<ToastService>();
    // Without a registered toast service the outcome is not shown, and the upload flow carries on.
    if (!toasts)
        return;
    if (success)
        toasts->showSuccessToastMessage(UploadFileDialog::successMessage());
    else
        toasts->showErrorToastMessage(UploadFileDialog::failureMessage());
}

QCoro::Task<> clearWithLogService()
{
    // With no LogService registered the coroutine completes without clearing anything.
    if (const auto log = getIt.find<LogService>()) {
        QCoro::Task<> clearing = log->clearLogFile();
        co_await clearing;
    }
}

/// The dialog's own upload, or the installed one.
LogFileUpload uploadOf(const UploadFileDialogSettings& settings)
{
    return settings.upload ? settings.upload : installed();
}

/// The caller's way of emptying the log, or the registered LogService's.
QCoro::Task<> startClearing(const std::function<QCoro::Task<>()>& clear)
{
    // Not a coroutine itself: it only picks and starts one. Anything the chosen callable throws on
    // being called surfaces here, so run calls this inside its try block.
    return clear ? clear() : clearWithLogService();
}

} // namespace

void installLogFileUpload(LogFileUpload upload)
{
    installed() = std::move(upload);
}

LogFileUpload installedLogFileUpload()
{
    return installed();
}

ZARV_HOOK_SEAM(installedLogFileUpload, installedLogFileUpload)

UploadFileDialog::UploadFileDialog(UploadFileDialogSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("uploadFileDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_loading = new QirLoading({.caption = progressCaption()}, this);
    m_loading->captionLabel()->setObjectName(QStringLiteral("uploadProgress"));
    column->addWidget(m_loading);
}

QString UploadFileDialog::successMessage()
{
    return QStringLiteral("Лог файл амжилттай илгээлээ.");
}

QString UploadFileDialog::failureMessage()
{
    return QStringLiteral("Лог файл илгээх үйлдэл амжилтгүй!!!");
}

QString UploadFileDialog::fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString UploadFileDialog::progressCaption() const
{
    // Rounds to the nearest whole number, halves upwards: 49.5 gives "50%", and 99.6 already reads
    // "100%" while m_progress stays 99.6.
    return QString::number(std::lround(m_progress)) + QStringLiteral("%");
}

void UploadFileDialog::setProgress(double percent)
{
    // Keeps m_progress within its range whatever the upload reports; the caption is derived from
    // it, so it must be updated afterwards.
    m_progress = std::clamp(percent, 0.0, 100.0);
    m_loading->setCaption(progressCaption());
}

// Names and paths are collected in one loop and so keep the same order: files a.log and b.log give
// the text "a.log,b.log" and a list of their two paths. The file size is not part of the request.
QVariantMap UploadFileDialog::uploadRequest(const QList<UploadFile>& files, const QString& brc)
{
    QStringList names;
    QStringList paths;
    for (const UploadFile& file : files) {
        names << file.name;
        paths << file.path;
    }
    QVariantMap request;
    request.insert(QStringLiteral("brc"), brc.isEmpty() ? QStringLiteral("public") : brc);
    request.insert(QStringLiteral("filename"), names.join(QLatin1Char(',')));
    request.insert(QStringLiteral("data"), paths);
    return request;
}

// The parameters are values because the coroutine may outlive the caller's arguments; `upload` in
// particular must stay alive while its task is awaited. Exceptions from the upload are not caught
// here but pass to the awaiting caller.
QCoro::Task<bool> UploadFileDialog::uploadFile(QList<UploadFile> files, QString brc, LogFileUpload upload,
                                               std::function<void(double)> onProgress)
{
    if (files.isEmpty())
        co_return false;
    // Calling an empty std::function would throw std::bad_function_call; this turns the case into
    // an ordinary failed upload.
    if (!upload) {
        logWarning(QStringLiteral("[UploadFileDialog] no log upload is installed"));
        co_return false;
    }
    const QVariantMap request = uploadRequest(files, brc);
    QCoro::Task<bool> sending = upload(request, std::move(onProgress));
    const bool accepted = co_await sending;
    co_return accepted;
}

void UploadFileDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag keeps the file from being
    // sent twice.
    if (m_started)
        return;
    m_started = true;
    // After the first frame.
    QMetaObject::invokeMethod(this, [self = QPointer<UploadFileDialog>(this)] {
        if (self)
            self->run();
    }, Qt::QueuedConnection);
}

QCoro::Task<> UploadFileDialog::run()
{
    // Tracks whether the dialog still exists, since `this` may dangle after any co_await below.
    QPointer<UploadFileDialog> self(this);
    const QString path = m_settings.filePath;
    const QFileInfo info(path);
    bool accepted = false;
    if (!info.exists() || !info.isFile()) {
        // Nothing to send; the dialog still ends, reporting the failure.
        logWarning(QStringLiteral("[UploadFileDialog] the file to upload does not exist: ") + path);
    } else {
        const UploadFile file{path, fileNameOf(path), info.size()};
        LogFileUpload upload = uploadOf(m_settings);
        // Captures the QPointer rather than `this`, so progress that arrives after the dialog is
        // gone is dropped.
        std::function<void(double)> onProgress = [self](double percent) {
            if (self)
                self->setProgress(percent);
        };
        try {
            QCoro::Task<bool> sending = uploadFile({file}, m_settings.brc, std::move(upload), std::move(onProgress));
            accepted = co_await sending;
        } catch (const std::exception& e) {
            logWarning(QStringLiteral("[UploadFileDialog] upload failed: ") + QString::fromUtf8(e.what()));
            accepted = false;
        }
        // The code below reads m_settings. If the dialog was destroyed during the upload, there is
        // neither a toast nor a clearing of the log.
        if (!self)
            co_return;
    }
    toast(accepted);
    if (accepted) {
        // A local copy keeps the callable alive during the await even if the dialog, and
        // m_settings with it, is destroyed meanwhile.
        const std::function<QCoro::Task<>()> clear = m_settings.clearLog;
        try {
            QCoro::Task<> clearing = startClearing(clear);
            co_await clearing;
        } catch (...) {
            // A failure while emptying the log is not reported to the user.
        }
    }
    // Clearing the log was another suspension, so the dialog has to be checked once more.
    if (!self)
        co_return;
    // Set before closing, so that no member is touched after closeDialog.
    m_finished = true;
    closeDialog(this);
}

DialogRoute* shareLogFile(LogService& log, const QString& brc)
{
    const auto dialogs = getIt.find<DialogService>();
    if (!dialogs) {
        logWarning(QStringLiteral("[LogService] no window to show the log upload over"));
        return nullptr;
    }
    UploadFileDialogSettings settings;
    settings.filePath = log.logFilePath().isEmpty() ? LogWriter::defaultLogFilePath() : log.logFilePath();
    settings.brc = brc;
    // Holds a reference to `log`, which must therefore outlive the dialog's upload and clearing.
    settings.clearLog = [&log] { return log.clearLogFile(); };
    DialogOptions options;
    options.dismissible = false;
    options.withTitle = false;
    return dialogs->showCustomDialogBox(new UploadFileDialog(std::move(settings)), QStringLiteral("Лог файл илгээж байна"),
                                        options);
}

} // namespace zarv
