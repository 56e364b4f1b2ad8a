#pragma once

#include "backend/network/http_service.h"
#include "utilities/result.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <qcorotask.h>

namespace zarv {

/// Every record of the pages of one sync key, collected in order: page 1 of `syncUrl` (the
/// page address of the sync start, "ldd" replaced by `lastDownload`), then each page that a
/// reply's "next_page" names, until a reply names none. `options` are those of each page
/// request. Nothing is stored.
///
/// Fails with a readable text (naming neither key nor caller) when a page is refused or
/// cannot be read, its address leaves the base address, a reply has no "results" list, or
/// its "next_page" is not a whole number above the page's own: a listing that did not come
/// whole is never taken for the whole one.
QCoro::Task<Result<nlohmann::ordered_json, QString>> readAllSyncPages(HttpService& http, QString syncUrl, QString lastDownload,
                                                                      ReqOptions options);

} // namespace zarv
