#pragma once

#include <QWidget>

namespace zarv {

/// A stand-alone splash of the customer display: the whole window in the splash gradient,
/// a large white rounded tile with a shop front and, below it, `title` in very large white
/// bold letters with a shadow, and `subtitle` (when given) under it in smaller white
/// letters. The router's customer-display route shows it with the title "ZarvPOS Customer
/// Display" and the subtitle "Үйлчлүүлэгчийн дэлгэц".
class SecondaryDisplaySplashScreen : public QWidget {
public:
    explicit SecondaryDisplaySplashScreen(const QString& title, const QString& subtitle = QString(),
                                          QWidget* parent = nullptr);
};

} // namespace zarv
