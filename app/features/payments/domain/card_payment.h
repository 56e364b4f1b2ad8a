#pragma once

#include "features/payments/domain/card_charge_journal.h"
#include "features/payments/domain/payment_dispatcher.h"
#include "foundation/records/system/bank_list_model.h"
#include "features/transactions/transactions_feature.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace zarv {

class PaymentNotifier;
class PaymentUploadProcessor;
class TerminalSaleUpload;

/// How the terminal was asked to take the money whose answer was lost: a card sale, or the
/// Pass MPM the terminal shows.
enum class LostTerminalCharge { card, mpm };

/// The bank a card payment is booked to (its "bank_name" and "bank_id" in the upload): of
/// the banks of the payment settings, the first selected one whose card terminal is
/// connected ("05", "15"), else the first other selected one; none when none is selected.
std::optional<BankListModel> cardBankOf(const QList<BankListModel>& banks);
/// Whether `bank` offers the card entry of the payment types: selected, and for the
/// terminal banks "05" and "15" with its device connected.
bool bankOffersCardEntry(const BankListModel& bank);

/// The card payment of the payment flow: checks the amount against the selected cart, runs
/// the terminal sale through the payment dispatcher on the first ready card method, waits
/// for the upload's print data and moves the flow to `complete` or `error`. Also the card
/// void on the terminal-link program. One charge at a time: a start while one runs does
/// nothing. UI thread only; nothing raises to the caller.
class CardPayment {
public:
    static constexpr std::chrono::seconds kPrintDataWait{10};
    static constexpr std::chrono::milliseconds kPrintDataPoll{100};
    /// The cart metadata key of a card sale whose terminal answer never came.
    static constexpr const char* kLostReplyKey = kLostCardReplyKey;

    /// How the question about a lost card answer ended.
    enum class LostReplyResolution {
        open,     ///< not answered (closed, or the manager refused): the cart keeps its mark
        recorded, ///< the terminal charged: the sale is recorded as paid by card
        cleared,  ///< the terminal did not charge: the cart is free to be paid again
    };

    /// Asks the cashier whether the terminal charged a sale whose answer was lost: true
    /// "Тийм", false "Үгүй", none when the question was closed otherwise.
    using LostReplyQuestion = std::function<QCoro::Task<std::optional<bool>>()>;
    /// The manager's authorisation.
    using ManagerCheck = std::function<QCoro::Task<bool>()>;

    explicit CardPayment(PaymentNotifier& payment, PaymentProcessor::StrategyFactory factory = {});

    /// A card payment of `amount` for the selected cart.
    QCoro::Task<> card(QPointer<QWidget> element, double amount);
    /// Voids a card sale on the terminal-link program. When the terminal's answer is lost the
    /// cashier is asked whether it voided (unknown when the question is closed otherwise).
    QCoro::Task<CardVoidOutcome> cardVoid(QString traceNo, QString refNo);

    /// The question about the selected cart's lost card answer: whether the terminal charged
    /// (none of the card terminals offers a status query for it). "Тийм" takes the manager's
    /// authorisation and records the sale as paid by card; "Үгүй" clears the card amount, with
    /// the manager's authorisation when `managerForNo` (another kind of payment follows). A
    /// cart without the mark is cleared at once.
    QCoro::Task<LostReplyResolution> resolveLostReply(QPointer<QWidget> element, bool managerForNo);
    /// The start: every card charge still kept from an earlier run whose sale is in no box is
    /// put back as an open cart with its lost-answer mark and asked about; a kept charge whose
    /// sale is stored is forgotten. Each is recorded with the receipt choice and the
    /// terminal's answer its charge kept. A call while one runs does nothing.
    QCoro::Task<> resumeChargesInProgress();

    void setLostReplyQuestion(LostReplyQuestion question) { m_question = std::move(question); }
    void setManagerCheck(ManagerCheck check) { m_managerCheck = std::move(check); }
    void setLostVoidQuestion(LostReplyQuestion question) { m_voidQuestion = std::move(question); }
    bool running() const { return m_running; }

private:
    QCoro::Task<bool> waitForPrintData(std::shared_ptr<PaymentUploadProcessor> upload, QPointer<QWidget> element);
    QCoro::Task<> charge(QPointer<QWidget> element, double amount);
    QCoro::Task<> recordConfirmedCharge(QPointer<QWidget> element, double amount, LostTerminalCharge kind);
    std::shared_ptr<TerminalSaleUpload> makeUpload(QPointer<QWidget> element);
    void finishWithoutPrint(const QString& cartId);
    QCoro::Task<bool> ask(const LostReplyQuestion& question);
    QCoro::Task<bool> managerAllows();
    /// Ends in the error state with `message` on the payment's error page, or in a toast when
    /// no payment dialog shows that page: once either way.
    void fail(const QString& message);

    PaymentNotifier& m_payment;
    PaymentProcessor::StrategyFactory m_factory;
    LostReplyQuestion m_question;
    LostReplyQuestion m_voidQuestion;
    ManagerCheck m_managerCheck;
    bool m_running = false;
    bool m_resuming = false;
};

/// "Картын гүйлгээ амжилттай. Баримтыг дараа дахин хэвлэнэ үү.": an approved sale finished
/// without its receipt.
QString cardPrintLaterMessage();
/// "Өмнөх картын гүйлгээний хариу ирээгүй. Терминал дээр гүйлгээ хийгдсэн үү?"
QString cardLostReplyQuestion();
/// "Картын буцаалтын хариу ирсэнгүй. Терминал дээр буцаалт хийгдсэн үү?"
QString cardVoidLostReplyQuestion();
/// Asks `question` about a terminal answer that was lost in a confirmation dialog: true
/// "Тийм", false "Үгүй", none when it was closed otherwise or no dialog service is registered.
QCoro::Task<std::optional<bool>> askAboutALostAnswer(QString question);

/// Marks the selected cart `cartId` as waiting for the question whether the terminal took
/// `amount` (the lost-answer mark of hasLostCardReply, with the bill, the time and the kind).
void markLostTerminalReply(const QString& cartId, double amount, LostTerminalCharge kind);

} // namespace zarv
