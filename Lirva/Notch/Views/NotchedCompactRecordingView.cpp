/*
 * Shows a running recording in the two wings: the elapsed time on the left, and on the right
 * either the focus countdown or a symbol. Meeting and timer signals all lead to refresh, which
 * picks the right wing's face and rewrites the texts, colours and tooltips from the controller.
 * The elapsed label is given the controller itself, and refresh only reads its text back for the
 * accessibility value. RightWingFace places the two alternatives over the same area, so switching
 * between them is a matter of visibility alone.
 */
#include "Notch/Views/NotchedCompactRecordingView.hpp"

#include "App/AppController.hpp"
#include "Notch/Views/CompactWingText.hpp"
#include "Notch/Views/NotchCompactButton.hpp"
#include "Notch/Views/RecordingElapsedLabel.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/SymbolView.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>

#include <cmath>

namespace lirva {
namespace {

/// The right wing's face: the countdown beside the notch, or the waveform
/// in the middle, inside 6 points of padding towards the notch and 10
/// towards the outer edge.
class RightWingFace : public QWidget {
public:
    static constexpr int leading = 6;
    static constexpr int trailing = 10;

    // Takes the two widgets before they are its children; the caller must reparent them to this
    // face, which then owns them and makes the geometry set below relative to it.
    RightWingFace(CompactWingText* countdown, SymbolView* waveform, QWidget* parent)
        : QWidget(parent)
        , m_countdown(countdown)
        , m_waveform(waveform)
    {
        // The face covers the whole wing, so without this attribute it would take the clicks meant
        // for the wing button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The wing text keeps its own paddings (10 before, 6 after): moved
        // left by the difference, it draws between 6 and 10 instead.
        const int shift = static_cast<int>(CompactWingText::leadingPadding) - leading;
        // With the paddings of 10 and 6 the shift is 4. In a face 60 wide the widget spans -4 to
        // 56 and its text runs from 6 to 50, leaving 10 at the outer edge. The strip cut off on
        // the left is only padding.
        m_countdown->setGeometry(-shift, 0, width(), height());
        const QSize symbol = m_waveform->sizeHint();
        const QRect inner = rect().adjusted(leading, 0, -trailing, 0);
        // QRect::center rounds down, and the 1 added makes up for it when both widths are even. In
        // a face 60 wide the inner area covers pixels 6 to 49 with its centre at 27; a symbol 14
        // wide starts at 27 - 7 + 1 = 21, which leaves 15 pixels free on either side.
        m_waveform->setGeometry(QRect(QPoint(inner.center().x() - symbol.width() / 2 + 1,
                                             (height() - symbol.height()) / 2),
                                      symbol));
    }

private:
    CompactWingText* m_countdown;
    SymbolView* m_waveform;
};

}  // namespace

NotchedCompactRecordingView::NotchedCompactRecordingView(AppController& appController, qreal leftWingWidth,
                                                         qreal reservedCenterWidth, qreal rightWingWidth,
                                                         QWidget* parent)
    : NotchedCompactRow(appController, QStringLiteral("notchCompactRecordingCenter"), parent)
    , m_appController(&appController)
{
    setObjectName(QStringLiteral("notchNotchedCompactRecording"));

    // Left wing: the dot and the time, beside the notch.
    leftWing()->setObjectName(QStringLiteral("notchCompactRecording"));
    leftWing()->setAccessibleName(QStringLiteral("Expand meeting notes controls"));
    auto* leftRow = new QHBoxLayout(leftWing());
    leftRow->setContentsMargins(static_cast<int>(CompactWingText::leadingPadding), 0,
                                static_cast<int>(CompactWingText::trailingPadding), 0);
    leftRow->setSpacing(0);
    // The stretch pushes the time towards the notch, where the row's right margin keeps it off the
    // wing's edge.
    leftRow->addStretch(1);
    m_elapsed = new RecordingElapsedLabel(appController, compactWingFont(), leftWing());
    m_elapsed->setMinimumScale(CompactWingText::minimumScale);
    leftRow->addWidget(m_elapsed, 0, Qt::AlignVCenter);

    // Right wing: the focus countdown, or the waveform.
    rightWing()->setObjectName(QStringLiteral("notchCompactRecordingStatus"));
    auto* rightRow = new QHBoxLayout(rightWing());
    rightRow->setContentsMargins(0, 0, 0, 0);
    // Created without a parent because the face needs both widgets in its constructor. They must
    // be reparented before refresh calls setVisible, since showing a widget that has no parent
    // would open it as a window of its own.
    m_countdown = new CompactWingText;
    m_countdown->setObjectName(QStringLiteral("notchCompactRecordingCountdown"));
    m_countdown->setAlignment(Qt::AlignLeft);
    const QFont caption = WindowStyle::font(TextStyle::caption, QFont::DemiBold);
    // Relies on a font sized in pixels: pixelSize returns -1 for one sized in points, which would
    // make the symbol size 0.
    m_waveform = new SymbolView(QStringLiteral("waveform"), caption.pixelSize() + 1, TextRole::secondary);
    m_waveform->setObjectName(QStringLiteral("notchCompactRecordingWaveform"));
    auto* face = new RightWingFace(m_countdown, m_waveform, rightWing());
    m_countdown->setParent(face);
    m_waveform->setParent(face);
    // Added without an alignment, so the face fills the wing and its paddings count from the
    // wing's own edges.
    rightRow->addWidget(face);
    for (QWidget* part : {static_cast<QWidget*>(m_elapsed), static_cast<QWidget*>(m_countdown),
                          static_cast<QWidget*>(m_waveform)}) {
        NotchCompactButton::makeFace(part);
    }

    setWingWidths(leftWingWidth, reservedCenterWidth, rightWingWidth);

    MeetingNotesController& meetings = appController.meetings();
    connect(&meetings, &MeetingNotesController::elapsedSecondsChanged, this, &NotchedCompactRecordingView::refresh);
    connect(&meetings, &MeetingNotesController::recordingChanged, this, &NotchedCompactRecordingView::refresh);
    connect(&meetings, &MeetingNotesController::audioUnsavedChanged, this, &NotchedCompactRecordingView::refresh);
    FocusTimerModel& timer = appController.focusTimer();
    connect(&timer, &FocusTimerModel::stateChanged, this, &NotchedCompactRecordingView::refresh);
    connect(&timer, &FocusTimerModel::remainingSecondsChanged, this, &NotchedCompactRecordingView::refresh);
    refresh();
}

void NotchedCompactRecordingView::refresh()
{
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    // While the audio cannot be written, both wings say why and the
    // waveform gives way to a warning.
    const std::optional<QString> audioNotice = controller.meetings().audioNotice();
    const bool unsaved = audioNotice.has_value();
    const QString notice = unsaved ? QStringLiteral(", ") + *audioNotice : QString();
    // The two-argument form of arg fills both places in one pass, so a "%2" inside a source name
    // is not replaced. Source "Mic", time 02:15 and notice "Disk full" give "Recording Mic, 02:15,
    // Disk full".
    leftWing()->setAccessibilityValue(QStringLiteral("Recording %1, %2")
                                          .arg(controller.meetings().recordingSourceName(), m_elapsed->text())
                                      + notice);
    // Without a notice this sets an empty tooltip, which removes the old warning once audio can be
    // written again.
    leftWing()->setToolTip(audioNotice.value_or(QString()));
    rightWing()->setToolTip(leftWing()->toolTip());
    m_waveform->setSymbolName(unsaved ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("waveform"));

    const bool focusActive = controller.isFocusActive();
    const bool paused = controller.focusTimer().state() == TimerState::paused;
    const QString countdown = controller.remainingFocusTimeText();
    // The two conditions are opposites, so just one of the overlapping faces is visible at a time.
    // The countdown's text and colour are updated even while it is hidden.
    m_countdown->setVisible(focusActive);
    m_waveform->setVisible(!focusActive);
    m_countdown->setText(countdown);
    m_countdown->setColor(paused ? ColorPalette::pausedOrange(ColorPalette::Appearance::dark)
                                 : ColorPalette::focusAccent());
    rightWing()->setAccessibleName(focusActive ? QStringLiteral("Expand focus controls")
                                               : QStringLiteral("Expand meeting notes controls"));
    // The plus signs bind before the conditional, so the notice belongs to the "Recording" choice;
    // during a focus session the value is the countdown, such as "12:34 remaining".
    rightWing()->setAccessibilityValue(focusActive ? countdown + QStringLiteral(" remaining")
                                                   : QStringLiteral("Recording") + notice);
}

}  // namespace lirva
