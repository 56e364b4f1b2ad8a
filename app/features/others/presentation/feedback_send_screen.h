#pragma once

#include "kit/layout/split_detailed_screen.h"
#include "kit/navigation/nested_navigator.h"

#include <QPointer>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;

namespace zarv {

class QirDynamicButton;
class QirInputField;
class QirLoading;
class TextController;

/// The feedback form: a call-back phone number and a free text, sent to the back-office by
/// "Санал илгээх". At most 560 wide, at the top centre. While sending, a loader replaces the
/// fields and the button (so a second send cannot start). On success both fields are
/// emptied and "Санал илгээлээ" shows; on failure the texts stay and the reply's message
/// shows. A reply that arrives after the form went away is dropped. With `closeAfterSend`
/// a successful send also closes the dialog the form is shown in.
class FeedBackSendScreen : public QWidget {
    Q_OBJECT
public:
    explicit FeedBackSendScreen(QWidget* parent = nullptr);
    ~FeedBackSendScreen() override;

    static QString missingPhoneMessage();
    static QString missingFeedbackMessage();

    /// Validates and sends (the send button's action). Returns at once; the request runs on.
    void sendFeedback();
    bool isSending() const { return m_sending; }
    void setCloseAfterSend(bool close) { m_closeAfterSend = close; }
    bool closeAfterSend() const { return m_closeAfterSend; }

    TextController& phone() const { return *m_phone; }
    QirInputField* phoneField() const { return m_phoneField; }
    QPlainTextEdit* feedbackField() const { return m_feedbackField; }
    QirDynamicButton* sendButton() const { return m_send; }
    QirLoading* loader() const { return m_loader; }

private:
    QCoro::Task<> send(QString phone, QString body);
    void setSending(bool sending);

    bool m_sending = false;
    bool m_closeAfterSend = false;
    TextController* m_phone;
    QWidget* m_form = nullptr;
    QirInputField* m_phoneField = nullptr;
    QPlainTextEdit* m_feedbackField = nullptr;
    QirDynamicButton* m_send = nullptr;
    QWidget* m_sendingArea = nullptr;
    QirLoading* m_loader = nullptr;
};

/// The default page of a split entry: a header of a tenth of the height with the entry's
/// title above a grey line, and below it the feedback form with side margins of 14 % of the
/// width (the form is shown whatever the entry is).
class SplitDetailedDefaultScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplitDetailedDefaultScreen(const SplitDetailedScreenConfig& config, QWidget* parent = nullptr);

    QLabel* header() const { return m_header; }
    FeedBackSendScreen* form() const { return m_form; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_header;
    FeedBackSendScreen* m_form;
};

/// Watches a navigator: after every push and every pop it runs its callback once, after the
/// next frame has been drawn (never during the notification itself).
class MyNavigatorObserver : public NavigatorObserver {
public:
    explicit MyNavigatorObserver(std::function<void()> callback);

    void didPush(QirPageRoute* route, QirPageRoute* previous) override;
    void didPop(QirPageRoute* route, QirPageRoute* previous) override;

private:
    void schedule();

    std::function<void()> m_callback;
};

/// The framed feedback page: a two-pane page with the single entry "Санал хүсэлт". Its right
/// pane is a nested navigator with the routes "/" (the entry's default page, where it
/// starts) and "/feedback_send" (the form alone); every push and pop there redraws the page.
class FeedBackDesktopScreen : public QWidget {
    Q_OBJECT
public:
    explicit FeedBackDesktopScreen(QWidget* parent = nullptr);

    /// The route names of the nested navigator.
    static QString defaultRoute() { return QStringLiteral("/"); }
    static QString sendRoute() { return QStringLiteral("/feedback_send"); }

    SplitDetailedScreen* split() const { return m_split; }
    /// The navigator of the right pane (built with the selected entry's content).
    NestedNavigator* navigator() const { return m_navigator; }

private:
    QWidget* buildNavigator(const SplitDetailedScreenConfig& entry);

    std::shared_ptr<MyNavigatorObserver> m_navigatorObserver;
    QPointer<NestedNavigator> m_navigator;
    SplitDetailedScreen* m_split = nullptr;
};

} // namespace zarv
