#pragma once

#include <QLatin1StringView>

namespace zarv {

/// The keys of the two settings boxes, "app" and "config".
namespace SettingsKey {

// "app"
/// Text: the name of the backend environment (DevelopmentMode).
inline constexpr QLatin1StringView apiType{"api_type"};
/// Flag: developer mode switched on.
inline constexpr QLatin1StringView devModeEnabled{"DEV_MODE_ENABLED"};
/// Integer: the running bill number.
inline constexpr QLatin1StringView lastBillNo{"lastBillNo"};

// "config"
/// Text: "zarvApi" or "tunnel" (ApiTarget).
inline constexpr QLatin1StringView apiTarget{"api_target"};
/// Text: the pairing user name.
inline constexpr QLatin1StringView authUser{"AUTH_USER"};
/// Text: the pairing password (protected at rest).
inline constexpr QLatin1StringView authPass{"AUTH_PASS"};
/// Text: the branch code of the paired terminal.
inline constexpr QLatin1StringView brcCode{"BRC_CODE"};
/// Text: the POS registration code.
inline constexpr QLatin1StringView prcCode{"PRC_CODE"};
/// Text holding a decimal integer: the shift index last taken from the POS information.
inline constexpr QLatin1StringView shiftIndex{"SHIFT_INDEX"};
/// Text: the shift date last taken from the POS information.
inline constexpr QLatin1StringView shiftDate{"SHIFT_DATE"};
/// Removed when the shift changes; nothing else uses it.
inline constexpr QLatin1StringView lastBillNoOfShift{"LAST_BILL_NO"};
/// Text: the time of the last master-data download.
inline constexpr QLatin1StringView lastDateTime{"LAST_DATE_TIME"};
/// Flag: mobile layout.
inline constexpr QLatin1StringView mobile{"MOBILE"};
inline constexpr QLatin1StringView shiftActive{"SHIFT_ACTIVE"};
inline constexpr QLatin1StringView shiftIndexForPrint{"SHIFT_INDEX_FOR_PRINT"};
inline constexpr QLatin1StringView keybindConfig{"KEYBIND_CONFIG"};
inline constexpr QLatin1StringView ebarimtQrOnSecondDisplay{"EBARIMT_QR_ON_SECOND_DISPLAY"};
inline constexpr QLatin1StringView otherCardEnabled{"OTHER_CARD_ENABLED"};
inline constexpr QLatin1StringView isPaxDevice{"IS_PAX_DEVICE"};
inline constexpr QLatin1StringView foodTalon{"FOOD_TALON"};
inline constexpr QLatin1StringView listTitle{"LIST_TITLE"};
/// Text: the sign-up pairing token (protected at rest).
inline constexpr QLatin1StringView initialSeqToken{"initialSeqToken"};
inline constexpr QLatin1StringView autoLogUploadConfig{"AUTO_LOG_UPLOAD_CONFIG"};
/// Text: the path of the image printed at the top of the sale receipt; none or "" for no logo.
inline constexpr QLatin1StringView receiptLogoPath{"receiptLogoPath"};

} // namespace SettingsKey

} // namespace zarv
