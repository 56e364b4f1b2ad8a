#pragma once

#include <QString>

namespace zarv {

struct GenericResponse;

/// The toasts of the domain services, shown through the registered UserPrompts; without
/// them (early start, tests without a window) nothing shows.
namespace DomainToasts {

void error(const QString& message);
void success(const QString& message);

/// The rule shared by the services' checks: true when `response` succeeded; otherwise an
/// error toast with its message body, or `fallback` when it has none, and false.
bool handleApiResponse(const GenericResponse& response, const QString& fallback);

} // namespace DomainToasts

} // namespace zarv
