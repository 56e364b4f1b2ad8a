#pragma once

#include "foundation/notifiers/subscription.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;

namespace zarv {

class GiftCardListScreen;
class ProviderScope;

/// What a user who may not see the gift cards gets: an empty frame of the list drawn in
/// greyscale at 65 %, blurred and tinted grey, under a card with an orange lock and
/// "Ахлах хөтөч харах боломжтой.". It takes every pointer event; nothing of the list is
/// built, so nothing is fetched.
class GiftCardLockedView : public QWidget {
    Q_OBJECT
public:
    static QString message(); ///< "Ахлах хөтөч харах боломжтой."

    explicit GiftCardLockedView(QWidget* parent = nullptr);

    /// The frame behind the card as painted now (greyed, blurred and tinted).
    QImage backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QImage m_backdrop;
};

/// The gift-card tab. It follows the signed-in user live: a manager (any letter case) gets
/// GiftCardListScreen, everybody else, and nobody signed in, the locked view.
class GiftCardWrapperScreen : public QWidget {
    Q_OBJECT
public:
    explicit GiftCardWrapperScreen(ProviderScope& scope, QWidget* parent = nullptr);

    /// True when `userLevel`, lower-cased, is "manager".
    static bool canViewGiftCards(const std::optional<QString>& userLevel);

    /// The list while a manager is signed in, else null.
    GiftCardListScreen* listScreen() const { return m_list; }
    /// The locked view while nobody allowed is signed in, else null.
    GiftCardLockedView* lockedView() const { return m_locked; }

private:
    void showFor(bool allowed);

    ProviderScope& m_scope;
    QStackedLayout* m_stack;
    QPointer<GiftCardListScreen> m_list;
    QPointer<GiftCardLockedView> m_locked;
    Subscription m_subscription; // last
};

} // namespace zarv
