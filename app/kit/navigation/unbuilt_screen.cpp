/*
 * Builds two plain screens of one centred label each: UnbuiltScreen, which makes its text from a
 * screen name, and centredTextScreen, which shows the text it is given.
 */
#include "kit/navigation/unbuilt_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

UnbuiltScreen::UnbuiltScreen(const QString& screenName, QWidget* parent)
    : QWidget(parent), m_screenName(screenName), m_label(new QLabel(textFor(screenName), this))
{
    setObjectName(QStringLiteral("unbuilt_screen"));
    m_label->setObjectName(QStringLiteral("unbuilt_screen_text"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setProperty("qirTextRole", "titleMedium");
    auto* layout = new QVBoxLayout(this);
    // The stretch lets the label fill the layout, so its centred alignment puts the text in the
    // middle of the screen.
    layout->addWidget(m_label, 1);
}

QString UnbuiltScreen::textFor(const QString& screenName)
{
    return screenName + QStringLiteral(" is not part of this build.");
}

QWidget* centredTextScreen(const QString& text, QWidget* parent)
{
    auto* screen = new QWidget(parent);
    auto* label = new QLabel(text, screen);
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(screen);
    layout->addWidget(label, 1);
    return screen;
}

} // namespace zarv
