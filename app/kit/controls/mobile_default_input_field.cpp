/*
 * Shows a one-line edit in a rounded box with an error label below it. The text lives both in the
 * edit and in the caller's controller, and two connections keep them equal. validate() stores the
 * outcome of check() in m_error, from which paintEvent() picks the border colour. While the edit
 * has the focus, this widget also filters the events of the whole application, so that a press
 * elsewhere can end the editing.
 */
#include "kit/controls/mobile_default_input_field.h"

#include "kit/basics/kit_text.h"
#include "kit/controls/text_controller.h"
#include "kit/theme/theme_data.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace zarv {

InputDecoration defaultInputDecoration(ViewFactory prefixIcon, ViewFactory suffixIcon)
{
    InputDecoration decoration;
    decoration.prefixIcon = std::move(prefixIcon);
    decoration.suffixIcon = std::move(suffixIcon);
    return decoration;
}

MobileDefaultInputField::MobileDefaultInputField(MobileDefaultInputFieldSettings settings, QWidget* parent)
    : QWidget(parent),
      m_settings(std::move(settings)),
      m_decoration(defaultInputDecoration(m_settings.prefixIcon, m_settings.suffixIcon))
{
    setObjectName(QStringLiteral("mobileDefaultInputField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_box = new QWidget(this);
    m_box->setMinimumHeight(44);
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(m_decoration.contentPadding);
    row->setSpacing(8);
    // The factory may be unset or may return null; in both cases the row simply starts with the
    // edit.
    if (m_decoration.prefixIcon)
        if (QWidget* view = m_decoration.prefixIcon(m_box))
            row->addWidget(view, 0, Qt::AlignVCenter);
    m_edit = new QLineEdit(m_box);
    m_edit->setObjectName(QStringLiteral("mobileInputEdit"));
    m_edit->setFrame(false);
    m_edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A hint for on-screen keyboards; it does not restrict what is typed on a real keyboard or set
    // through the controller.
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    if (m_settings.obscureText)
        m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px;"
                                         " font-size: 14px; color: #ffffffff; }"));
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(m_decoration.hintColour));
    m_edit->setPalette(palette);
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    if (m_decoration.suffixIcon)
        if (QWidget* view = m_decoration.suffixIcon(m_box))
            row->addWidget(view, 0, Qt::AlignVCenter);
    column->addWidget(m_box);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("mobileInputError"));
    setTextLook(m_errorLabel, m_decoration.errorTextSize, FontWeight::w400, m_decoration.errorTextColour);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    setFocusProxy(m_edit);
    if (m_settings.controller) {
        m_edit->setText(m_settings.controller->text());
        // textEdited comes only from the user's editing, not from setText(), so a text taken over
        // from the controller is not sent back to it.
        connect(m_edit, &QLineEdit::textEdited, m_settings.controller, &TextController::setText);
        connect(m_settings.controller, &TextController::changed, this, [this](const QString& text) {
            // setText() would move the cursor to the end, so a change that began as typing in this
            // edit must not be written into it again.
            if (m_edit->text() != text)
                m_edit->setText(text);
        });
    }
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_settings.onFieldSubmitted)
            m_settings.onFieldSubmitted(m_edit->text());
        if (m_settings.textInputAction == TextInputAction::next)
            focusNextChild();
        else
            m_edit->clearFocus();
    });
}

MobileDefaultInputField::~MobileDefaultInputField()
{
    // Covers a field destroyed while it still has the focus; removing a filter that is not
    // installed does nothing.
    qApp->removeEventFilter(this);
}

QString MobileDefaultInputField::requiredMessage()
{
    return QStringLiteral("Энэ талбарыг бөглөнө үү !");
}

std::optional<QString> MobileDefaultInputField::check(const std::optional<QString>& value)
{
    // The value is not trimmed: one blank is refused, while two blanks or " 1" pass.
    if (!value || value->isEmpty() || *value == QStringLiteral(" "))
        return requiredMessage();
    return std::nullopt;
}

bool MobileDefaultInputField::validate()
{
    m_error = check(m_edit->text());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // paintEvent() chooses the border from m_error, so the box has to be drawn again after each
    // check.
    update();
    return !m_error;
}

void MobileDefaultInputField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel pen is centred on the path, so the half-pixel inset keeps the line inside the
    // box: a box 44 high at the top gives a path from 0.5 to 43.5.
    const QRectF box = QRectF(m_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_decoration.borderRadius, m_decoration.borderRadius);
    p.fillPath(path, QColor::fromRgba(m_decoration.fillColor));
    const QRgb line = m_error ? m_decoration.errorBorderColour : m_decoration.borderColour;
    if (qAlpha(line)) {
        p.setPen(QPen(QColor::fromRgba(line), m_decoration.errorBorderWidth));
        p.drawPath(path);
    }
}

bool MobileDefaultInputField::eventFilter(QObject* watched, QEvent* event)
{
    // While the edit has the focus, its events arrive here twice, through its own filter and
    // through the application's; installing or removing the same filter again changes nothing.
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn)
            qApp->installEventFilter(this);
        else if (event->type() == QEvent::FocusOut)
            qApp->removeEventFilter(this);
        return QWidget::eventFilter(watched, event);
    }
    // A press anywhere outside the field ends the editing.
    if (event->type() == QEvent::MouseButtonPress) {
        // The application filter also sees presses sent to objects that are not widgets, such as
        // the native window; the cast skips those. Presses on the icons inside the box hit
        // descendants of this widget and keep the focus.
        auto* target = qobject_cast<QWidget*>(watched);
        if (target && target != this && !isAncestorOf(target) && m_edit->hasFocus())
            m_edit->clearFocus();
    }
    // The press is not consumed, so whatever was hit still handles it.
    return false;
}

} // namespace zarv
