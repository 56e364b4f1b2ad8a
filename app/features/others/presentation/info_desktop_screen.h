#pragma once

#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

namespace zarv {

class DefaultSettingsButton;
class SplitScreenWrapper;
struct InfoModel;

/// A label that shows at most `maxLines` lines of its text, the last cut with an ellipsis.
class ElidedTextLabel : public QLabel {
    Q_OBJECT
public:
    ElidedTextLabel(const QString& text, int maxLines, QWidget* parent = nullptr);
    const QString& fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    QString m_fullText;
    int m_maxLines;
};

/// The company and POS information of the paired terminal, read from the stored POS
/// information at each build (nothing is fetched): two titled tables of label and value
/// rows. Without POS information every text is empty and every flag "Үгүй".
class InfoDesktopDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit InfoDesktopDetailScreen(QWidget* parent = nullptr);

    /// The rows of both tables, company first: (label, value).
    struct Row {
        QString label;
        QString value;
    };
    static QList<Row> companyRows(const InfoModel* info);
    static QList<Row> posRows(const InfoModel* info);

    /// Reads the POS information again and rebuilds the tables.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_page = nullptr;
};

/// The information page of the Others menu and of the restaurant menu. Desktop: a two-pane
/// page (1 : 3) whose left pane has the back arrow "Буцах" (only when the opener gave a back
/// action), the title "Байгууллагын мэдээлэл" and the entry list, and whose right pane shows
/// the selected entry's title above InfoDesktopDetailScreen. Mobile class: the title
/// "Бүртгэл" and two buttons that open the company information and the feedback form in
/// full-screen dialogs.
class InfoDesktopScreen : public QWidget {
    Q_OBJECT
public:
    explicit InfoDesktopScreen(std::function<void()> back = {}, QWidget* parent = nullptr);

    bool isMobileLayout() const { return m_mobile; }
    QToolButton* backButton() const { return m_back; }
    QLabel* title() const { return m_title; }
    QLabel* contentTitle() const { return m_contentTitle; }
    QList<QPushButton*> entries() const { return m_entries; }
    QList<DefaultSettingsButton*> mobileButtons() const { return m_body; }
    int selectedIndex() const { return m_selected; }
    void select(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildDesktop();
    void buildMobile();
    void initializeButtons();
    void applyLayout();
    void refreshEntries();

    std::function<void()> m_onBack;
    bool m_mobile = false;
    int m_selected = 0;
    QWidget* m_desktop = nullptr;
    QWidget* m_mobileView = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_contentTitle = nullptr;
    QList<QPushButton*> m_entries;
    QList<DefaultSettingsButton*> m_body;
};

} // namespace zarv
