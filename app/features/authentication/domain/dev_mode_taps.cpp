/*
 * Counts taps in memory and turns developer mode on once enough have been made; while the mode is
 * on, taps are answered without being counted.
 */
#include "features/authentication/domain/dev_mode_taps.h"

#include "backend/settings/storage_settings.h"

namespace zarv {

QString DevModeTaps::alreadyOnMessage()
{
    return QStringLiteral("Хөгжүүлэлтийн горимд байна.");
}

QString DevModeTaps::turnedOnMessage()
{
    return QStringLiteral("Хөгжүүлэлтийн горим идэвхжлээ.");
}

QCoro::Task<std::optional<QString>> DevModeTaps::tap()
{
    if (inDevMode().valueOr(false))
        co_return alreadyOnMessage();
    // The count is tested before it is raised: taps 1 to 20 bring it from 0 to 20, and tap 21
    // finds 20 here.
    if (m_count == kTapsBefore) {
        auto enabling = enableDevMode();
        co_await enabling;
        co_return turnedOnMessage();
    }
    ++m_count;
    co_return std::nullopt;
}

} // namespace zarv
