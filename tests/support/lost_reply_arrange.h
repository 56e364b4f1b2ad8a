#pragma once

// Arranges a Lost kind at the fake back-office for one request, and, for a held reply, moves
// the till's clock past its time-out once the request is out: the steps every table test
// of a screen's back-office writes takes around its press.

#include "support/lost_reply.h"

#include "fake_backoffice.h"
#include "utilities/clock.h"

#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace zarv::test {

/// The next request to `path` meets `lost`; with Lost::droppedAndLookupFails the next
/// `lookupRefusals` requests to `lookupPath` are refused too.
inline void arrangeLost(fake::FakeBackoffice& backend, Lost lost, const QString& path, const QString& lookupPath,
                        int lookupRefusals = 1)
{
    switch (lost) {
    case Lost::droppedAfterActing: backend.dropRepliesAfterActing(path); break;
    case Lost::heldPastTimeOut: backend.holdReplies(path); break;
    case Lost::refused: backend.refuseRequests(path); break;
    case Lost::droppedAndLookupFails:
        backend.dropRepliesAfterActing(path);
        backend.refuseRequests(lookupPath, lookupRefusals);
        break;
    }
}

/// For a held reply: once the request to `path` is out, the till's clock passes `timeout`
/// and the back-office stops holding (its late reply finds the exchange over).
inline void passTimeOut(fake::FakeBackoffice& backend, ManualClock& clock, Lost lost, const QString& path,
                        std::chrono::milliseconds timeout = std::chrono::seconds(45))
{
    if (lost != Lost::heldPastTimeOut)
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.heldReplies(path) >= 1; }, 5000)) << "the request went out";
    clock.advance(timeout + std::chrono::seconds(1));
    backend.releaseHeld(path);
}

} // namespace zarv::test
