#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace zarv {

/// What the list's owner gives the footer at every rebuild.
struct PaginationFooterSettings {
    /// Index of the first row of the current page, from 0.
    int offset = 0;
    int pageSize = 10;
    /// Rows of the whole list.
    int total = 0;
    /// Rows actually on the current page.
    int rowsOnPage = 0;
    /// A page request is running: every button is disabled.
    bool loading = false;
    std::function<void()> onFirst{};
    std::function<void()> onPrevious{};
    std::function<void()> onNext{};
    std::function<void()> onLast{};
    /// Go to the given page, from 1.
    std::function<void(int)> onPage{};
};

/// The strip under a paged list: which rows are shown ("41–50 / 95 мөр") and buttons to the
/// first, previous, numbered (at most five around the current one), next and last pages.
/// It never moves itself: it calls the owner, which fetches and rebuilds it.
class PaginationFooter : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kAccentBlue = 0xFF448AFF;

    explicit PaginationFooter(PaginationFooterSettings settings = {}, QWidget* parent = nullptr);

    /// The owner's rebuild.
    void setSettings(PaginationFooterSettings settings);
    const PaginationFooterSettings& settings() const { return m_settings; }

    static bool canGoBack(const PaginationFooterSettings& s);
    static bool canGoForward(const PaginationFooterSettings& s);
    static int currentPage(const PaginationFooterSettings& s);
    static int totalPages(const PaginationFooterSettings& s);
    static QList<int> visiblePages(const PaginationFooterSettings& s);
    static QString rangeLabel(const PaginationFooterSettings& s);

    QLabel* rangeView() const { return m_range; }
    QToolButton* firstButton() const { return m_first; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* lastButton() const { return m_last; }
    /// The page buttons shown, in increasing order; each carries its number as text.
    QList<QToolButton*> pageButtons() const { return m_pages; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    PaginationFooterSettings m_settings;
    QLabel* m_range;
    QToolButton* m_first;
    QToolButton* m_previous;
    QHBoxLayout* m_pageRow;
    QList<QToolButton*> m_pages;
    QToolButton* m_next;
    QToolButton* m_last;
};

} // namespace zarv
