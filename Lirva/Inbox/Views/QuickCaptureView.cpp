/*
 * Puts a one-line text field, a chip and a caption over values that the host owns and the widget
 * reaches through get/set bindings. The user's edits go out through `m_text.set`; `refresh` goes
 * the other way and pulls the bound values into the field, the chip and the placeholder. What the
 * widget keeps for itself is passing state: focus, an attempted submission and a refused edit, the
 * last two feeding the caption. Showing and hiding advance one shared counter, which ties a
 * delayed focus request to the appearance that queued it.
 */
#include "Inbox/Views/QuickCaptureView.hpp"

#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace lirva {

QuickCaptureView::QuickCaptureView(Binding<QString> text, std::optional<Binding<bool>> targetsMeeting,
                                   std::optional<QString> submissionMessage, std::function<void()> onSubmit,
                                   std::function<void()> onCancel, std::function<void(bool)> onFocusChange,
                                   QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_targetsMeeting(std::move(targetsMeeting))
    , m_submissionMessage(std::move(submissionMessage))
    , m_onSubmit(std::move(onSubmit))
    , m_onCancel(std::move(onCancel))
    , m_onFocusChange(std::move(onFocusChange))
{
    setObjectName(QStringLiteral("quickCaptureView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_chip = new ChipToggle(QStringLiteral("Meeting note"), false, QStringLiteral("quickCaptureMeetingChip"),
                            [this] {
                                // A binding with `set` needs `get` as well, since the new value is
                                // the negated old one.
                                if (m_targetsMeeting && m_targetsMeeting->set) {
                                    m_targetsMeeting->set(!m_targetsMeeting->get());
                                }
                                // Shows what the host made of the change: if it kept the old
                                // value, the chip stays as it was.
                                refresh();
                            });
    m_chip->setProperty("symbolName", QStringLiteral("waveform"));
    m_chip->setToolTip(QStringLiteral("Add this to the meeting's notes. A todo, idea, or note prefix still saves to Inbox."));
    column->addWidget(m_chip, 0, Qt::AlignLeft);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("quickCaptureField"));
    m_field->setAccessibleName(QStringLiteral("Capture a thought"));
    WindowStyle::styleTextField(m_field);
    // Focus changes and Escape arrive at the field, not at this widget, so they are picked up
    // through `eventFilter`.
    m_field->installEventFilter(this);
    limitTextLength(m_field);
    // `textEdited` reports the user's edits and not `setText`, so neither the take-back below nor
    // `refresh` comes back into this handler.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& edited) {
        const bool tooLong = isTooLong(edited);
        if (tooLong) {
            // Taken back whole: the text before the edit is the host's.
            m_field->setText(m_text.get ? m_text.get() : QString());
        } else if (m_text.set) {
            m_text.set(edited);
        }
        // The next edit that fits clears the refusal, and the caption falls back to what it would
        // say otherwise.
        if (tooLong != m_refusedTooLong) {
            m_refusedTooLong = tooLong;
            updateCaption();
        }
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Set before the host is called, so the caption is already up to date when the host
        // answers with a message of its own.
        m_didAttemptSubmission = true;
        updateCaption();
        if (m_onSubmit) {
            m_onSubmit();
        }
    });
    column->addWidget(m_field);

    m_caption = new QLabel(this);
    m_caption->setWordWrap(true);
    WindowStyle::apply(m_caption, TextStyle::caption, TextRole::secondary);
    column->addWidget(m_caption);

    refresh();
}

QuickCaptureView::~QuickCaptureView()
{
    // The field loses the keyboard while the base class tears it down.
    m_field->removeEventFilter(this);
}

void QuickCaptureView::setTargetsMeeting(std::optional<Binding<bool>> targetsMeeting)
{
    // The chip's visibility, its selection and the placeholder all hang on this binding, hence the
    // full refresh; `std::nullopt` hides the chip.
    m_targetsMeeting = std::move(targetsMeeting);
    refresh();
}

void QuickCaptureView::setSubmissionMessage(std::optional<QString> message)
{
    m_submissionMessage = std::move(message);
    updateCaption();
}

void QuickCaptureView::refresh()
{
    const QString text = m_text.get ? m_text.get() : QString();
    // Setting even the same text would move the cursor to the end and drop the selection and the
    // undo history.
    if (m_field->text() != text) {
        m_field->setText(text);
    }
    const bool toMeeting = m_targetsMeeting && m_targetsMeeting->get && m_targetsMeeting->get();
    m_chip->setVisible(m_targetsMeeting.has_value());
    m_chip->setSelected(toMeeting);
    m_field->setPlaceholderText(toMeeting ? QStringLiteral("Add a meeting note\u2026")
                                          : QStringLiteral("Capture a thought\u2026"));
    updateCaption();
}

void QuickCaptureView::limitTextLength(QLineEdit* field)
{
    // The extra character makes an overflow visible: 32,767 characters pass `isTooLong`, while a
    // longer paste is cut to 32,768 and is refused.
    field->setMaxLength(maximumTextLength + 1);
}

void QuickCaptureView::updateCaption()
{
    // The order is the priority: a refused edit outranks the host's message, which outranks the
    // empty-text message, which replaces the hint once Return was pressed.
    if (m_refusedTooLong) {
        m_caption->setText(tooLongMessage());
        m_caption->setObjectName(QStringLiteral("quickCaptureMessage"));
    } else if (m_submissionMessage) {
        m_caption->setText(*m_submissionMessage);
        m_caption->setObjectName(QStringLiteral("quickCaptureMessage"));
    } else if (m_didAttemptSubmission) {
        m_caption->setText(emptyTextMessage());
        m_caption->setObjectName(QStringLiteral("quickCaptureMessage"));
    } else {
        m_caption->setText(hint());
        m_caption->setObjectName(QString());
    }
    m_caption->setAccessibleName(m_caption->text());
}

void QuickCaptureView::setFocused(bool focused)
{
    // `eventFilter` and the queued request in `showEvent` may both report the same gain; the host
    // hears of it once.
    if (focused == m_isFocused) {
        return;
    }
    m_isFocused = focused;
    // A window that is going away takes its fields' focus with it; that is
    // no change of the user's.
    if (m_onFocusChange && window()->isVisible()) {
        m_onFocusChange(focused);
    }
}

bool QuickCaptureView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::FocusIn:
            setFocused(true);
            break;
        case QEvent::FocusOut:
            setFocused(false);
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                if (m_onCancel) {
                    m_onCancel();
                }
                // Escape ends here even without an `m_onCancel`; focus events go on, because the
                // field has to handle them too.
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuickCaptureView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The field takes the keyboard one turn later, once it stands in a shown
    // window.
    const quint64 appearance = ++m_appearance;
    QPointer<QuickCaptureView> weakSelf(this);
    QTimer::singleShot(0, this, [weakSelf, appearance] {
        // Shown, hidden and shown again before the timer fires, the counter goes 1, 2, 3: the
        // first request carries 1, finds 3 and gives up.
        if (!weakSelf || weakSelf->m_appearance != appearance || !weakSelf->isVisible()) {
            return;
        }
        weakSelf->m_field->setFocus(Qt::OtherFocusReason);
        // A field that already had the keyboard gets no new `FocusIn`, so its focus is recorded
        // here.
        if (weakSelf->m_field->hasFocus()) {
            weakSelf->setFocused(true);
        }
    });
}

void QuickCaptureView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ++m_appearance;
    // Leaving the screen always reports the loss of the keyboard.
    m_isFocused = false;
    // Bypasses `setFocused`, whose equality check would swallow the report when the field had no
    // focus.
    if (m_onFocusChange && window()->isVisible()) {
        m_onFocusChange(false);
    }
}

}  // namespace lirva
