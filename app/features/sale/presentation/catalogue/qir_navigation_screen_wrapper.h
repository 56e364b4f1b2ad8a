#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zarv {

/// The frame of the sale screen's nested pages: a header row with a back arrow at the
/// start (none when the POS activity is "HOTEL" or "SERVICE"), the bold title in the centre
/// (none on a mobile window) and the `trailing` control at the end, a thin grey line, then
/// `body` filling the rest. The back arrow pops the innermost nested navigator.
class QirNavigationScreenWrapper : public QWidget {
    Q_OBJECT
public:
    QirNavigationScreenWrapper(const QString& title, QWidget* body, QWidget* trailing = nullptr,
                               QWidget* parent = nullptr);

    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QWidget* body() const { return m_body; }
    QWidget* trailing() const { return m_trailing; }

    /// Whether an activity shows the back arrow.
    static bool showsBackArrow(const QString& posActivity);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void goBack();
    void followScreenClass();

    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_body;
    QWidget* m_trailing;
};

} // namespace zarv
