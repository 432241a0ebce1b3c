/*
 * Shows a running recording as one strip of elapsed time, optional warning, source name and
 * optional focus countdown. The constructor lays out the labels and connects the meeting and focus
 * timer signals to refresh(), which reads both models again and rewrites everything except the
 * elapsed text, which comes from its own label. The same source, countdown and notice that set the
 * visible parts also go through accessibilityValue(), so the spoken state follows the drawn one.
 */
#include "Notch/Views/CompactRecordingView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/RecordingElapsedLabel.hpp"
#include "Window/Views/ElidedLabel.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/TabularDigitsLabel.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace lirva {

CompactRecordingView::CompactRecordingView(AppController& appController, QWidget* parent)
    : NotchCompactButton(parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchCompactRecording"));
    setAccessibleName(QStringLiteral("Expand meeting notes controls"));
    expandNotchOnClick(appController);

    auto* row = makeStripRow(8);

    // The time keeps its whole width, whatever is left for the name.
    m_elapsed = new RecordingElapsedLabel(appController, WindowStyle::font(TextStyle::body, QFont::DemiBold), this);
    // Fixed holds the label at its size hint, so a narrow strip takes its space from the source
    // name instead.
    m_elapsed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_elapsed, 0, Qt::AlignVCenter);

    // The symbol is sized from the time's font, 2 less than its line height: a height of 18 gives
    // 16.
    m_warning = new SymbolView(QStringLiteral("exclamationmark.triangle"), m_elapsed->fontMetrics().height() - 2,
                               TextRole::secondary, this);
    m_warning->setObjectName(QStringLiteral("notchCompactRecordingWarning"));
    row->addWidget(m_warning, 0, Qt::AlignVCenter);

    m_source = new ElidedLabel(QString(), 1, this);
    m_source->setObjectName(QStringLiteral("notchCompactRecordingSource"));
    WindowStyle::apply(m_source, TextStyle::callout, TextRole::secondary);
    // Maximum lets the name shrink below its size hint but not grow past it; the spare width goes
    // to the stretch that follows, which pushes the countdown to the far end of the row.
    m_source->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    row->addWidget(m_source, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_countdown = new TabularDigitsLabel(this);
    m_countdown->setObjectName(QStringLiteral("notchCompactRecordingCountdown"));
    m_countdown->setFont(WindowStyle::font(TextStyle::callout));
    WindowStyle::setRole(m_countdown, TextRole::secondary);
    // Like the elapsed time, the countdown is held at its size hint and gives up no width to the
    // source name.
    m_countdown->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_countdown, 0, Qt::AlignVCenter);
    for (QWidget* face : {static_cast<QWidget*>(m_elapsed), static_cast<QWidget*>(m_warning),
                          static_cast<QWidget*>(m_source), static_cast<QWidget*>(m_countdown)}) {
        makeFace(face);
    }

    MeetingNotesController& meetings = appController.meetings();
    // The strip mixes two models, so signals from either one lead to the same refresh; a change in
    // the focus timer alone also rebuilds the recording text.
    connect(&meetings, &MeetingNotesController::elapsedSecondsChanged, this, &CompactRecordingView::refresh);
    connect(&meetings, &MeetingNotesController::recordingChanged, this, &CompactRecordingView::refresh);
    connect(&meetings, &MeetingNotesController::audioUnsavedChanged, this, &CompactRecordingView::refresh);
    FocusTimerModel& timer = appController.focusTimer();
    connect(&timer, &FocusTimerModel::stateChanged, this, &CompactRecordingView::refresh);
    connect(&timer, &FocusTimerModel::remainingSecondsChanged, this, &CompactRecordingView::refresh);
    refresh();
}

// The parts keep a fixed order, and a missing one leaves no gap or stray comma. Source "Browser",
// elapsed "12:05", no notice and countdown "18:30" give "Recording Browser, 12:05, Focus 18:30
// remaining".
QString CompactRecordingView::accessibilityValue(const QString& sourceName, const QString& elapsed,
                                                 const std::optional<QString>& countdown,
                                                 const std::optional<QString>& notice)
{
    QStringList parts{QStringLiteral("Recording ") + sourceName, elapsed};
    if (notice) {
        parts << *notice;
    }
    if (countdown) {
        parts << QStringLiteral("Focus ") + *countdown + QStringLiteral(" remaining");
    }
    return parts.join(QStringLiteral(", "));
}

void CompactRecordingView::refresh()
{
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    const QString source = controller.meetings().recordingSourceName();
    // Stays empty unless a focus session is active, which both hides the countdown label and drops
    // its phrase from the accessibility value.
    std::optional<QString> countdown;
    if (controller.isFocusActive()) {
        countdown = controller.remainingFocusTimeText();
    }
    m_source->setText(source);
    // The label's width is capped by its size hint, so the layout is told to measure again after
    // the name changes.
    m_source->updateGeometry();
    m_countdown->setVisible(countdown.has_value());
    m_countdown->setText(countdown.value_or(QString()));
    // While the audio cannot be written the strip warns; its help and its
    // value say why.
    const std::optional<QString> notice = controller.meetings().audioNotice();
    // The one optional notice drives the symbol, the tooltip and the accessibility value; when it
    // goes away all three are cleared in the same pass.
    m_warning->setVisible(notice.has_value());
    setToolTip(notice.value_or(QString()));
    // Takes the elapsed time from the label itself, so the value repeats exactly the text that
    // label holds.
    setAccessibilityValue(accessibilityValue(source, m_elapsed->text(), countdown, notice));
}

}  // namespace lirva
