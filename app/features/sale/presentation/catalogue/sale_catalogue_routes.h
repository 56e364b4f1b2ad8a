#pragma once

#include <QString>

class QWidget;

namespace zarv {

class ProviderScope;

/// Builds the framed catalogue page behind one of the sale home's nested routes
/// ("/category", "/service", "/product", "/discount"). Returns nullptr for any other name.
QWidget* createSaleCatalogueRoute(const QString& route, ProviderScope& scope, QWidget* parent);

} // namespace zarv
