#pragma once

#include "features/gift_cards/domain/gift_card_records.h"
#include "foundation/notifiers/derived_notifier.h"
#include "foundation/notifiers/subscription.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace zarv {

class ProviderScope;

/// The seven columns of the card table, shared by its header and its rows: "№" 38 pixels
/// wide, the others sharing the rest in the proportions 1.2, 1.2, 1.0, 0.8, 0.8, 0.6.
namespace GiftCardColumns {
inline constexpr int kNumberWidth = 38;
/// Lays `cells` (seven) into `row` with the column widths.
void lay(QHBoxLayout* row, const QList<QWidget*>& cells);
QStringList titles();
} // namespace GiftCardColumns

/// The status chip's label and colours: expired first, then active, then inactive.
struct GiftCardStatusLook {
    QString label;
    /// Red (expired or inactive) rather than green; the colours are the rows' style sheet's.
    bool alert = false;
    bool operator==(const GiftCardStatusLook&) const = default;
    static GiftCardStatusLook of(const GiftCardRecord& card);
};

/// The titles of the seven columns.
class GiftCardTableHeader : public QFrame {
    Q_OBJECT
public:
    explicit GiftCardTableHeader(QWidget* parent = nullptr);
};

/// One card of a programme's table, at `index` (from 0). It follows that one card of the
/// session's list and draws nothing when the list holds no card with its id. A tap on the
/// code copies it to the clipboard and shows "Код хуулагдлаа".
class GiftCardTableRow : public QFrame {
    Q_OBJECT
public:
    GiftCardTableRow(ProviderScope& scope, int index, qint64 cardId, QWidget* parent = nullptr);

    qint64 cardId() const { return m_cardId; }
    bool isHovered() const { return m_hovered; }
    QPushButton* codeButton() const { return m_code; }

    static QString copiedMessage(); ///< "Код хуулагдлаа"
    /// The look of every row, set once on the widget that holds a table's rows.
    static QString rowsStyleSheet();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render(const std::optional<GiftCardRecord>& card);
    /// Sets a dynamic property of the rows' sheet on `cell` and polishes it when it changed.
    static void setLook(QWidget* cell, const char* property, bool on);
    void copyCode();

    qint64 m_cardId;
    bool m_hovered = false;
    QString m_codeText;
    QLabel* m_number;
    QPushButton* m_code;
    QLabel* m_program;
    QLabel* m_partner;
    QLabel* m_balance;
    QLabel* m_expiry;
    QLabel* m_status;
    std::shared_ptr<DerivedNotifier<std::optional<GiftCardRecord>>> m_card;
    Subscription m_subscription; // last: stops listening before the cells go
};

} // namespace zarv
