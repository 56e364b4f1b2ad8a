#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace zarv {

class PosService;
class ProviderScope;
class QirDynamicButton;

/// The other settings page ("Бусад"): the incremental and the full master-data download,
/// the hot-key dialog, the remote-support download page (its host is a deployment setting),
/// the feedback form and the log upload. A download runs to its end even when the page is
/// left; only its closing toast needs the page.
class OtherConfigDesktopScreen : public QWidget {
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    /// The row labels, in order.
    static QStringList rowLabels();
    /// The remote-support download page: the deployment's support host and "/downloads/".
    static QUrl supportDownloadUrl();
    /// Replaces how web pages are opened (the system browser by default).
    static void setUrlOpener(UrlOpener opener);

    explicit OtherConfigDesktopScreen(ProviderScope& scope, QWidget* parent = nullptr);

    /// "Татах": an incremental download (full while the catalogue is missing).
    QCoro::Task<> runSync();
    /// "Бүтэн sync": a full download.
    QCoro::Task<> runFullSync();
    void showKeybindDialog();
    void openSupportPage();
    void openFeedback();
    void sendLog();
    /// The branch code the log upload is sent with: the stored POS information's, or "".
    QString logBranchCode() const;

    QList<QirDynamicButton*> rowButtons() const { return m_buttons; }
    QWidget* header() const { return m_header; }

private:
    QCoro::Task<> syncWithProgressDialog(bool full);

    ProviderScope& m_scope;
    std::shared_ptr<PosService> m_pos;
    QWidget* m_header = nullptr;
    QList<QirDynamicButton*> m_buttons;
};

} // namespace zarv
