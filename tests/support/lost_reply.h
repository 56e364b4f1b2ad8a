#pragma once

// The ways a reply of the back-office to a change can go wrong, for the tests that drive a
// change through its screen with each of them (the fake back-office's drop, hold and refuse).

#include <ostream>

namespace zarv::test {

/// What becomes of the reply of the one request under test.
enum class Lost { droppedAfterActing, heldPastTimeOut, refused, droppedAndLookupFails };

inline const char* nameOf(Lost lost)
{
    switch (lost) {
    case Lost::droppedAfterActing: return "reply dropped after acting";
    case Lost::heldPastTimeOut: return "reply held past the time-out";
    case Lost::refused: return "refused";
    case Lost::droppedAndLookupFails: return "reply dropped after acting and the lookup failed";
    }
    return "";
}

inline void PrintTo(Lost lost, std::ostream* out)
{
    *out << nameOf(lost);
}

inline constexpr Lost kLosses[] = {Lost::droppedAfterActing, Lost::heldPastTimeOut, Lost::refused,
                                   Lost::droppedAndLookupFails};

/// Whether the first attempt ends knowing that the back-office holds the change.
inline bool toldAtOnce(Lost lost)
{
    return lost == Lost::droppedAfterActing || lost == Lost::heldPastTimeOut;
}

} // namespace zarv::test
