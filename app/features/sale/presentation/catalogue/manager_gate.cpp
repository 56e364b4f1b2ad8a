/*
 * Decides once, during construction, whether the given form or a refusal label is laid out. A
 * later change of user leaves an existing gate as it is.
 */
#include "features/sale/presentation/catalogue/manager_gate.h"

#include "backend/domain/user_service.h"
#include "foundation/runtime/service_locator.h"
#include "kit/dialogs/manager_auth_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zarv {

bool ManagerGate::signedInIsManager()
{
    const auto users = getIt.find<UserService>();
    // A missing user service counts as not being a manager, just like nobody being signed in.
    if (!users)
        return false;
    const std::optional<UserModel> user = users->currentUser();
    return user && ManagerAuthDialog::isManager(*user);
}

ManagerGate::ManagerGate(QWidget* content, const QString& refusal, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("manager_gate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (signedInIsManager()) {
        m_content = content;
        layout->addWidget(content);
        return;
    }
    // The gate takes over the content in both cases, so after a refusal the caller's pointer is no
    // longer valid.
    delete content;
    m_refusal = new QLabel(refusal, this);
    m_refusal->setObjectName(QStringLiteral("manager_gate_refusal"));
    m_refusal->setAlignment(Qt::AlignCenter);
    m_refusal->setWordWrap(true);
    m_refusal->setMinimumHeight(120);
    layout->addWidget(m_refusal);
}

} // namespace zarv
