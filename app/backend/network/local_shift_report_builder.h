#pragma once

#include "foundation/responses/generic_response.h"

#include <QString>

#include <qcorotask.h>

namespace zarv {

/// Builds the POS shift report of an appointment business from the transactions stored on
/// this terminal, without asking the back-office. `ApiService::getPosShiftReport` hands the
/// request to the instance registered in the service locator while the stored POS
/// information's activity is "APPOINTMENT".
///
/// The answer has the shape of the back-office's shift report envelope, so that the shift
/// screens read both alike. It never fails for lack of network. UI thread only.
class LocalShiftReportBuilder {
public:
    virtual ~LocalShiftReportBuilder() = default;

    /// The report of shift `shiftIndex` on `shiftDate` ("yyyy-MM-dd").
    virtual QCoro::Task<GenericResponse> buildShiftReport(QString shiftDate, qint64 shiftIndex) = 0;
};

} // namespace zarv
