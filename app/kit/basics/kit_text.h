#pragma once

#include "kit/theme/theme_settings.h"

#include <QFont>
#include <QString>

class QFontMetrics;
class QLabel;
class QWidget;

namespace zarv {

enum class TextSlant { upright, italic };

/// A text look that the kit fixes for one control (sizes and colours the control's own
/// layout prescribes rather than a theme role): pixel size, weight and colour, set through
/// the control's own style sheet so that it wins over the application's role rules.
void setTextLook(QWidget* widget, double pixelSize, FontWeight weight, QRgb colour,
                 TextSlant slant = TextSlant::upright);

/// The same look through the widget's own font (pixel size and weight; the rest comes from its
/// parent) and palette (the text roles, as a sheet's colour sets them), for a control that a
/// list makes by the page: no sheet of the widget's own is parsed and polished for each one,
/// nor again at each move to a new parent. Unlike setTextLook, an application rule that sets
/// the widget's font or colour wins over it.
void setTextLookByFont(QWidget* widget, double pixelSize, FontWeight weight, QRgb colour);

/// `text` whole when its advance in `metrics` (the whole pixels a layout measures it by) is
/// within `width`, else cut at its end with "…" to fit. Unlike QFontMetrics::elidedText alone,
/// a text that measures exactly its room is not cut for the fraction of a pixel its exact
/// advance has beyond it.
QString elidedToWidth(const QFontMetrics& metrics, const QString& text, int width);

/// The largest whole pixel size, from `pixelSize` down to `smallest`, at which `text` set in
/// `font` fits `width` ("scaled down to fit"); `smallest` when even that is too wide, so
/// that the caller elides what is left.
int fittedPixelSize(QFont font, const QString& text, int width, int pixelSize, int smallest);

/// Keeps the text `label` has now whole as the label's width changes, for a title that is
/// set once: its font is set from `pixelSize` down to `smallest` until the text fits on one
/// line (a word-wrapped label: until its longest word fits on a line); a one-line text still
/// too wide at `smallest` is cut at its end with "…". The font keeps its other properties.
void keepTextFitted(QLabel* label, int pixelSize, int smallest);

} // namespace zarv
