/*
 * Gives an error kind a readable name for messages: one switch that returns the enumerator's own
 * spelling. It has no default label, so a compiler that warns about unhandled enumerators points
 * here when a kind is added.
 */
#include "foundation/store/store_error.h"

namespace zarv {

QString storeErrorKindName(StoreErrorKind kind)
{
    switch (kind) {
    case StoreErrorKind::unknownBox:
        return QStringLiteral("unknownBox");
    case StoreErrorKind::boxClosed:
        return QStringLiteral("boxClosed");
    case StoreErrorKind::openWithOtherCodec:
        return QStringLiteral("openWithOtherCodec");
    case StoreErrorKind::corruptFile:
        return QStringLiteral("corruptFile");
    case StoreErrorKind::undecodableEntry:
        return QStringLiteral("undecodableEntry");
    case StoreErrorKind::protectionFailed:
        return QStringLiteral("protectionFailed");
    case StoreErrorKind::unencodableValue:
        return QStringLiteral("unencodableValue");
    case StoreErrorKind::invalidKey:
        return QStringLiteral("invalidKey");
    case StoreErrorKind::io:
        return QStringLiteral("io");
    }
    // Reached only by a number cast to the enum that matches no enumerator.
    return QStringLiteral("unknown");
}

} // namespace zarv
