/*
 * Turns the user's file choice into image entries with their content already in memory. filePick()
 * asks the chooser kept in chooserSlot() or, while that is empty, systemChooser(), then reads the
 * paths one after another, so the list can be shorter than the choice.
 */
#include "features/others/domain/file_pick.h"

#include "foundation/log/log_service.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <qcorosignal.h>

namespace zarv {

namespace {

ImageFileChooser& chooserSlot()
{
    // Created on first use, so it exists even if a chooser is set during static initialisation.
    static ImageFileChooser chooser;
    return chooser;
}

/// The system's file dialog, opened without a nested event loop; completes when it closes.
QCoro::Task<std::optional<QStringList>> systemChooser(QWidget* parent)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(imageFileFilter());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The dialog deletes itself on closing and also goes with its parent, so it is checked again
    // after the wait before its files are read.
    if (!dialog || code != QDialog::Accepted)
        co_return std::nullopt;
    co_return dialog->selectedFiles();
}

} // namespace

void setImageFileChooser(ImageFileChooser chooser)
{
    chooserSlot() = std::move(chooser);
}

QString imageFileFilter()
{
    return QStringLiteral("Images (*.png *.jpg *.jpeg)");
}

QCoro::Task<ImageList> filePick(QWidget* parent)
{
    std::optional<QStringList> chosen;
    if (const ImageFileChooser& chooser = chooserSlot()) {
        auto choosing = chooser(parent);
        chosen = co_await choosing;
    } else {
        auto choosing = systemChooser(parent);
        chosen = co_await choosing;
    }
    ImageList picked;
    if (!chosen)
        co_return picked;
    for (const QString& path : *chosen) {
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // One unreadable file costs its own entry; the loop goes on with the rest.
            logWarning(QStringLiteral("[filePick] the picked file cannot be read: ") + file.errorString());
            continue;
        }
        PickedFile entry;
        entry.path = path;
        entry.name = QFileInfo(path).fileName();
        entry.bytes = file.readAll();
        // Counted from the bytes just read, not asked from the disk, so size and content agree.
        entry.size = entry.bytes.size();
        ImageEntry image;
        image.isUploaded = false;
        image.file = entry;
        picked.append(image);
    }
    co_return picked;
}

} // namespace zarv
