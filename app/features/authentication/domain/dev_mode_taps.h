#pragma once

#include <QString>

#include <qcorotask.h>

#include <optional>

namespace zarv {

/// The hidden switch of developer mode: the twenty-first tap on one version line turns it
/// on. The count lives as long as the object (a new version line counts from zero).
class DevModeTaps {
public:
    static constexpr int kTapsBefore = 20;
    static QString alreadyOnMessage(); ///< "Хөгжүүлэлтийн горимд байна."
    static QString turnedOnMessage();  ///< "Хөгжүүлэлтийн горим идэвхжлээ."

    /// Counts one tap. Gives the information toast to show: alreadyOnMessage() while the mode
    /// is on, turnedOnMessage() on the tap that turns it on (stored under
    /// "DEV_MODE_ENABLED"), nothing otherwise. The count is not reset.
    QCoro::Task<std::optional<QString>> tap();

    int count() const { return m_count; }

private:
    int m_count = 0;
};

} // namespace zarv
