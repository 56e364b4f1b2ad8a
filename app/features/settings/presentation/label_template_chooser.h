#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "utilities/barcode_symbol.h"

#include <qcorotask.h>

#include <optional>
#include <vector>

class QLabel;

namespace zarv {

struct ItemModel;

/// A Code 128 symbol of a text drawn across the widget, its bars the full height, without
/// human-readable text.
class Code128View : public QWidget {
    Q_OBJECT
public:
    explicit Code128View(const QString& text, QWidget* parent = nullptr);
    /// Whether the text could be encoded.
    bool hasBars() const { return m_bars.has_value(); }
    int moduleCount() const { return m_bars ? m_bars->columns : 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<SymbolModules> m_bars;
};

/// The preview of label template "1", "2" or "3" on `item`, on a small raised white tag;
/// any other number gives an empty preview.
QWidget* labelTemplatePreview(const QString& templateNumber, const ItemModel& item, QWidget* parent = nullptr);

/// The chooser dialog's content: the header "Шошгоны загвар", the cards of templates "1",
/// "2" and "3" (the current one highlighted, with a check badge) and the flat "Буцах" button.
/// Tapping a card closes the dialog with the card's number; "Буцах" closes it without one.
class LabelTemplateChooser : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 450;
    static constexpr int kMaxHeight = 700;

    explicit LabelTemplateChooser(const QString& currentTemplate, QWidget* parent = nullptr);

    /// The sample product of the previews: "Бараа", 15000, barcode "123456789012".
    static ItemModel sampleItem();

    QList<QWidget*> cards() const { return m_cards; }
    /// The number of the highlighted card.
    QString highlighted() const { return m_current; }
    QWidget* backButton() const { return m_back; }

private:
    QString m_current;
    QList<QWidget*> m_cards;
    QWidget* m_back = nullptr;
};

} // namespace zarv
