#pragma once

#include "kit/controls/default_image_view.h"

#include <QStringList>

#include <qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace zarv {

/// Asks the user for image files: the chosen paths in the dialog's order, or none when the
/// dialog was cancelled. The file dialog's filter allows "png", "jpg" and "jpeg".
using ImageFileChooser = std::function<QCoro::Task<std::optional<QStringList>>(QWidget* parent)>;

/// Replaces the chooser filePick asks (tests drive it with their own); an empty chooser
/// brings back the system's file dialog.
void setImageFileChooser(ImageFileChooser chooser);

/// The name filter of the image file dialog.
QString imageFileFilter();

/// Lets the user choose image files (several at once) and hands them back as entries of the
/// product image list, each not uploaded yet, with the file's path, name, size and content
/// read now, in the dialog's order. Empty paths and files that cannot be read are left out.
/// Cancelling gives an empty list; it never throws for a cancelled dialog.
QCoro::Task<ImageList> filePick(QWidget* parent = nullptr);

} // namespace zarv
