#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace zarv {

/// Shows `content` only while the signed-in user's level is "manager"; for anyone else (or
/// with nobody signed in) the content is dropped and the centred `refusal` text shows. The
/// check runs when the gate is made, i.e. when the dialog around it opens.
class ManagerGate : public QWidget {
    Q_OBJECT
public:
    ManagerGate(QWidget* content, const QString& refusal, QWidget* parent = nullptr);

    /// Whether the signed-in user is a manager.
    static bool signedInIsManager();

    /// The content when it is shown, else null.
    QWidget* content() const { return m_content; }
    /// The refusal label when it is shown, else null.
    QLabel* refusal() const { return m_refusal; }

private:
    QWidget* m_content = nullptr;
    QLabel* m_refusal = nullptr;
};

} // namespace zarv
