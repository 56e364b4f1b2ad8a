#pragma once

#include "features/printing/printing_feature.h"
#include "kit/controls/qir_date_field.h"
#include "kit/dialogs/dialog_route.h"

#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QScrollArea;
class QVBoxLayout;

namespace zarv {

class PrintShiftBill;
class ProviderScope;

/// Progress of the shift report screen.
enum class ReprintState { initial, loading, success, error };

/// The report of one shift of this terminal, chosen by day and shift number, and its print.
/// An ordinary POS asks the shift report through the shift notifier; an ERP-linked POS asks
/// the ERP bridge for the version-2 shift report, an ERP-linked appointment POS for the
/// session payments and revenue. Only the reply of the newest request of a kind is applied.
class ShiftReportDetail : public QWidget {
    Q_OBJECT
public:
    explicit ShiftReportDetail(ProviderScope& scope, QWidget* parent = nullptr);

    /// Loads the shift list of the chosen day and selects its first shift.
    QCoro::Task<> shiftIndexGet();
    /// Loads the report of the selected shift by the branch of the POS.
    QCoro::Task<> onSave();
    /// The print button's action.
    QCoro::Task<> printPressed();
    /// The day field's change.
    void changeDay(const DateList& dates);
    /// The shift picker's change.
    void changeShift(const std::optional<QString>& key);

    ReprintState state() const { return m_state; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    const nlohmann::ordered_json& reportData() const { return m_reportData; }
    const std::optional<nlohmann::ordered_json>& sessionPayments() const { return m_sessionPayments; }
    const std::optional<nlohmann::ordered_json>& sessionRevenue() const { return m_sessionRevenue; }
    std::optional<QString> selectedShiftKey() const { return m_selectedShiftKey; }
    const nlohmann::ordered_json& shiftOptions() const { return m_shiftOptions; }
    QString selectedDate() const { return m_selectedDate; }

    /// The date part of a date-time text; nothing for a blank one.
    static std::optional<QString> shiftDateOnly(const std::optional<QString>& text);

private:
    QCoro::Task<> loadOdooShiftReportV2(quint64 generation);
    QCoro::Task<> loadSessionPayments(quint64 generation);
    QCoro::Task<> loadOrdinary(quint64 generation);
    QCoro::Task<> handlePrint();
    void rebuild();
    void rebuildShiftPicker();
    void rebuildPrintLayout();
    nlohmann::ordered_json resolvedReprintData() const;
    std::optional<nlohmann::ordered_json> selectedShiftOption() const;

    ProviderScope& m_scope;
    std::shared_ptr<DateList> m_selectedDates;
    QString m_selectedDate;
    std::optional<QString> m_selectedShiftKey;
    nlohmann::ordered_json m_shiftOptions = nlohmann::ordered_json::array();
    bool m_shiftsLoaded = false;
    ReprintState m_state = ReprintState::initial;
    std::optional<QString> m_errorMessage;
    nlohmann::ordered_json m_reportData = nlohmann::ordered_json::object();
    bool m_reportLoaded = false;
    std::optional<nlohmann::ordered_json> m_sessionPayments;
    std::optional<nlohmann::ordered_json> m_sessionRevenue;
    quint64 m_listGeneration = 0;
    quint64 m_reportGeneration = 0;

    QWidget* m_picker = nullptr;
    QVBoxLayout* m_pickerColumn = nullptr;
    QScrollArea* m_area = nullptr;
    QScrollArea* m_printHolder = nullptr;
    QPointer<PrintShiftBill> m_printLayout;
};

} // namespace zarv
