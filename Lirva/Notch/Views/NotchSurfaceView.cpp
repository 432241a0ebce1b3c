/*
 * Shows the notch's current presentation: it builds the matching child view, places it under the
 * top band or beside the notch, and paints the black outline behind it. Signals from the
 * application controller and the layout model mostly lead to refresh, which rebuilds content only
 * when its kind changes and then lays it out and repaints. Expanded content is measured after each
 * layout, and its height goes back to the controller on the next event-loop turn. The content,
 * badge and cached drawing all belong to this view, whereas the controller is only watched and may
 * disappear first.
 */
#include "Notch/Views/NotchSurfaceView.hpp"

#include "App/AppController.hpp"
#include "Notch/NotchPanelLayoutModel.hpp"
#include "Notch/Views/CallPromptView.hpp"
#include "Notch/Views/CompactFocusView.hpp"
#include "Notch/Views/CompactMediaView.hpp"
#include "Notch/Views/CompactRecordingView.hpp"
#include "Notch/Views/ExpandedTabButton.hpp"
#include "Notch/Views/ExpandedTabsView.hpp"
#include "Notch/Views/NotchBandTabsView.hpp"
#include "Notch/Views/NotchQuickCaptureView.hpp"
#include "Notch/Views/NotchedCompactFocusView.hpp"
#include "Notch/Views/NotchedCompactMediaView.hpp"
#include "Notch/Views/NotchedCompactRecordingView.hpp"
#include "Notch/Views/RecordingElapsedLabel.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace lirva {
namespace {

/// Compact forms that are views of their own, rather than the clear button
/// and the text the surface draws.
bool hasCompactView(NotchPresentation presentation)
{
    return presentation == NotchPresentation::compactFocus || presentation == NotchPresentation::compactMedia
           || presentation == NotchPresentation::compactRecording;
}

/// A clear button: the idle and compact surfaces open the notch when clicked
/// anywhere.
class ClearButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Painting nothing lets the surface show through, while the widget still takes clicks over its
    // whole area.
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace

NotchSurfaceView::NotchSurfaceView(AppController& appController, NotchPanelLayoutModel& layoutModel, QWidget* parent)
    : QWidget(parent)
    , m_appController(&appController)
    , m_layoutModel(layoutModel)
{
    setObjectName(QStringLiteral("notchSurface"));
    // Leaves the pixels outside the outline transparent, so the rounded corners and flares show
    // what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    // The surface is black whatever the desktop's appearance.
    setPalette(WindowStyle::windowPalette(ColorPalette::Appearance::dark));

    m_expandButton = new ClearButton(this);
    m_expandButton->setFlat(true);
    m_expandButton->setFocusPolicy(Qt::NoFocus);
    m_expandButton->setCursor(Qt::PointingHandCursor);
    m_expandButton->setAccessibleName(QStringLiteral("Expand Lirva"));
    connect(m_expandButton, &QPushButton::clicked, this, [this] {
        if (m_appController) {
            m_appController->expandNotch(true);
        }
    });

    // Made once and reused as the content whenever a capture was saved, so rebuildContent hides
    // this label where it deletes other content.
    m_savedLabel = new QLabel(this);
    m_savedLabel->setObjectName(QStringLiteral("notchCaptureSaved"));
    m_savedLabel->setProperty("symbolName", QStringLiteral("checkmark.circle.fill"));
    m_savedLabel->setAlignment(Qt::AlignCenter);
    WindowStyle::apply(m_savedLabel, TextStyle::callout);
    m_savedLabel->setMargin(20);
    m_savedLabel->hide();

    m_badge = new RecordingElapsedLabel(appController, WindowStyle::font(TextStyle::caption2, QFont::DemiBold), this);
    m_badge->setObjectName(QStringLiteral("notchRecordingBadge"));
    m_badge->hide();

    connect(&appController, &AppController::notchPresentationChanged, this, &NotchSurfaceView::refresh);
    connect(&appController, &AppController::captureSavedChanged, this, &NotchSurfaceView::refresh);
    connect(&appController, &AppController::selectedExpandedTabChanged, this, &NotchSurfaceView::updateBadge);
    connect(&appController, &AppController::selectedExpandedTabChanged, this, [this] {
        // Until the panel has the keyboard, it waits on the tab shown (a tab
        // clicked in a panel the pointer opened); once it has it, the user
        // moves it.
        if (presentation() == NotchPresentation::expandedTabs && !window()->isActiveWindow()) {
            ExpandedTabButton::takeKeyboardToSelected(this);
        }
    });
    connect(&appController.meetings(), &MeetingNotesController::recordingChanged, this, &NotchSurfaceView::updateBadge);
    // Any change in the panel's geometry goes through the full refresh, which keeps the existing
    // content unless its form must change too.
    for (auto signal : {&NotchPanelLayoutModel::bandHeightChanged, &NotchPanelLayoutModel::usesNotchWingsChanged,
                        &NotchPanelLayoutModel::renderStyleChanged, &NotchPanelLayoutModel::flareRadiusChanged,
                        &NotchPanelLayoutModel::tabPlacementChanged, &NotchPanelLayoutModel::leftWingWidthChanged,
                        &NotchPanelLayoutModel::reservedCenterWidthChanged,
                        &NotchPanelLayoutModel::rightWingWidthChanged}) {
        connect(&layoutModel, signal, this, &NotchSurfaceView::refresh);
    }
    // The signals report only later changes, so the first content is built here.
    refresh();
}

NotchPresentation NotchSurfaceView::presentation() const
{
    return m_appController ? m_appController->notchPresentation() : NotchPresentation::idleTarget;
}

// The tabs go into the band only with wings in use and a placement that is not below the band;
// otherwise the expanded view carries its own tab row.
bool NotchSurfaceView::usesBandTabs() const
{
    const auto& placement = m_layoutModel.tabPlacement();
    return m_layoutModel.usesNotchWings() && placement && !placement->isBelowTopBand();
}

// The order matters: the content must exist before it is given wing widths, and the badge's
// visibility must be settled before the final layout places it. The outline signal comes last, so
// listeners that ask for the outline get the new one.
void NotchSurfaceView::refresh()
{
    const NotchPresentation shown = presentation();
    const bool opensOnClick = !isExpanded(shown) && !hasCompactView(shown);
    m_expandButton->setVisible(opensOnClick);
    m_expandButton->setObjectName(QStringLiteral("notchIdleSurface"));
    // The text is set outside rebuildContent because a new message can arrive while the
    // confirmation is already showing, when nothing is rebuilt. Setting it before the layout also
    // means that the new text is the one measured.
    if (shown == NotchPresentation::captureSaved && m_appController) {
        const QString message = m_appController->captureSavedMessage();
        m_savedLabel->setText(QStringLiteral("\u2714  ") + message);
        m_savedLabel->setAccessibleName(message);
    }
    rebuildContent();
    // A change of widths alone does not rebuild a compact row, so the existing one is updated in
    // place. The cast gives null for other content and for none.
    if (auto* wings = qobject_cast<NotchedCompactRow*>(m_content)) {
        wings->setWingWidths(m_layoutModel.leftWingWidth(), m_layoutModel.reservedCenterWidth(),
                             m_layoutModel.rightWingWidth());
    }
    updateBadge();
    layOutContent();
    update();
    emit outlineChanged();
}

// Replaces the content when the presentation changes, or when the same presentation needs its
// other form: expanded tabs with or without their own row, compact views with or without wings. A
// wing change while capture is open therefore keeps the capture field and its focus.
void NotchSurfaceView::rebuildContent()
{
    const NotchPresentation shown = presentation();
    const bool tabRow = !usesBandTabs();
    const bool wings = m_layoutModel.usesNotchWings();
    const bool rebuild = m_builtFor != shown
                         || (shown == NotchPresentation::expandedTabs && tabRow != m_builtWithTabRow)
                         || (hasCompactView(shown) && wings != m_builtWithWings);
    if (!rebuild) {
        return;
    }
    if (m_content && m_content != m_savedLabel) {
        // Hidden first so that what it holds reports leaving the screen.
        m_content->hide();
        // Deletion waits for the event loop, since the change may have been set off by a signal
        // from the very view being replaced.
        m_content->deleteLater();
    }
    m_content = nullptr;
    m_savedLabel->hide();
    if (m_bandTabs) {
        m_bandTabs->hide();
        m_bandTabs->deleteLater();
        m_bandTabs = nullptr;
    }
    // Recorded even when the controller is gone, so that later calls compare against what was last
    // attempted.
    m_builtFor = shown;
    m_builtWithTabRow = tabRow;
    m_builtWithWings = wings;
    // New content must report its height even if it matches that of the content it replaces.
    m_reportedHeight.reset();
    if (!m_appController) {
        return;
    }
    AppController& controller = *m_appController;
    switch (shown) {
    case NotchPresentation::expandedTabs:
        m_content = new ExpandedTabsView(controller, tabRow, this);
        if (!tabRow) {
            // There is a placement here: tabRow is false only when usesBandTabs found one.
            const auto& placement = *m_layoutModel.tabPlacement();
            m_bandTabs = new NotchBandTabsView(controller, placement.leading(), placement.trailing(),
                                               m_layoutModel.leftWingWidth(), m_layoutModel.reservedCenterWidth(),
                                               m_layoutModel.rightWingWidth(), m_layoutModel.bandHeight(), this);
            m_bandTabs->show();
        }
        break;
    case NotchPresentation::expandedCapture:
        m_content = new NotchQuickCaptureView(controller, this);
        break;
    case NotchPresentation::callPrompt:
        m_content = new CallPromptView(controller, this);
        break;
    case NotchPresentation::captureSaved:
        m_content = m_savedLabel;
        break;
    case NotchPresentation::compactFocus:
        if (wings) {
            m_content = new NotchedCompactFocusView(controller, m_layoutModel.leftWingWidth(),
                                                    m_layoutModel.reservedCenterWidth(),
                                                    m_layoutModel.rightWingWidth(), this);
        } else {
            m_content = new CompactFocusView(controller, this);
        }
        break;
    case NotchPresentation::compactRecording:
        if (wings) {
            m_content = new NotchedCompactRecordingView(controller, m_layoutModel.leftWingWidth(),
                                                        m_layoutModel.reservedCenterWidth(),
                                                        m_layoutModel.rightWingWidth(), this);
        } else {
            m_content = new CompactRecordingView(controller, this);
        }
        break;
    case NotchPresentation::compactMedia:
        if (wings) {
            m_content = new NotchedCompactMediaView(controller, m_layoutModel.leftWingWidth(),
                                                    m_layoutModel.reservedCenterWidth(),
                                                    m_layoutModel.rightWingWidth(), this);
        } else {
            m_content = new CompactMediaView(controller, this);
        }
        break;
    // The remaining presentations have no content view.
    default:
        break;
    }
    // A child created after its parent was shown stays hidden until told otherwise. It also lies
    // above its older siblings, so the badge has to be raised over it again.
    if (m_content) {
        m_content->show();
        m_badge->raise();
    }
    if (shown == NotchPresentation::expandedTabs) {
        // However the tabs opened (a click, a key, an accessibility action),
        // the keyboard starts on the tab they show, not on the first one.
        ExpandedTabButton::takeKeyboardToSelected(this);
    }
}

// Shows the elapsed time over expanded content while a meeting is recorded, except on the home tab
// and in the confirmation.
void NotchSurfaceView::updateBadge()
{
    if (!m_appController) {
        return;
    }
    const NotchPresentation shown = presentation();
    const auto tab = m_appController->selectedExpandedTab();
    // No selected tab counts as home.
    const bool onHome = shown == NotchPresentation::expandedTabs && (!tab || *tab == ExpandedNotchTab::home);
    // The short confirmation has no room beside its text: it says "meeting
    // notes" itself.
    const bool confirming = shown == NotchPresentation::captureSaved;
    m_badge->setVisible(isExpanded(shown) && m_appController->meetings().isRecording() && !onHome && !confirming);
    // A hidden badge gets no geometry, so one that has just appeared must be placed now.
    layOutContent();
}

// Places the children inside the body, which excludes the flares: with a flare of 10, a surface
// 400 wide has its body from x 10 with width 380. This runs on resizes, layout requests, badge
// updates and refreshes, so it must stay cheap and repeatable.
void NotchSurfaceView::layOutContent()
{
    const int flare = qRound(m_layoutModel.flareRadius());
    const NotchPresentation shown = presentation();
    // A compact row with wings sits beside the notch, so it starts at the very top. Everything
    // else starts below the band.
    const bool wingBranch = m_layoutModel.usesNotchWings() && !isExpanded(shown);
    const int band = wingBranch ? 0 : qRound(m_layoutModel.bandHeight());
    const QRect body = rect().adjusted(flare, 0, -flare, 0);
    m_expandButton->setGeometry(body.adjusted(0, band, 0, 0));
    if (m_bandTabs) {
        m_bandTabs->move(body.left(), 0);
    }
    if (m_content && !isExpanded(shown)) {
        // A compact form fills the surface.
        m_content->setGeometry(body.adjusted(0, band, 0, 0));
    } else if (m_content) {
        const int width = body.width();
        // The real width is applied first, so that a size hint that depends on the widget's width
        // is up to date when it is read below.
        m_content->setGeometry(body.left(), band, width, std::max(body.height() - band, 0));
        // Expanded content takes its ideal height, from the top.
        int ideal = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : -1;
        // Content without a height for its width falls back to its size hint.
        if (ideal < 0) {
            ideal = m_content->sizeHint().height();
        }
        // The ideal height may exceed what the surface has now. It is not cut down, because
        // measureContent reads this height to tell the controller how much room is wanted.
        m_content->setGeometry(body.left(), band, width, std::max(ideal, 0));
        if (m_badge->isVisible()) {
            const QSize size = m_badge->sizeHint();
            // Keeps 16 units from the body's right edge and from the band: with a body at 10, 380
            // wide, a badge 60 wide starts at 10 + 380 - 16 - 60 = 314.
            m_badge->setGeometry(body.left() + width - 16 - size.width(), band + 16, size.width(), size.height());
        }
    }
    measureContent();
}

// Reports the height of expanded content once per change. It goes by the presentation the content
// was built for, not the controller's current one, since the two can differ until the next
// rebuild.
void NotchSurfaceView::measureContent()
{
    if (!m_content || !m_builtFor || !isExpanded(*m_builtFor)) {
        return;
    }
    const qreal height = m_content->height();
    const NotchPresentation measuredFor = *m_builtFor;
    // Repeated layouts with the same result stop here, which keeps a report that resizes the panel
    // from causing another. A height of 240 for the tabs is sent once, but 240 for capture after
    // that is sent again.
    if (m_reportedHeight && m_reportedHeight->first == height && m_reportedHeight->second == measuredFor) {
        return;
    }
    m_reportedHeight = std::make_pair(height, measuredFor);
    // Reported on the next turn, never from inside a layout pass, with the
    // presentation it was measured for.
    QPointer<AppController> controller = m_appController;
    // With this view as the timer's context, the report is dropped if the view is destroyed first.
    // The controller is guarded separately because it can go on its own.
    QTimer::singleShot(0, this, [controller, height, measuredFor] {
        if (controller) {
            controller->recordMeasuredNotchHeight(height, measuredFor);
        }
    });
}

bool NotchSurfaceView::event(QEvent* event)
{
    // A child whose ideal size changed asks its parent to lay out again.
    if (event->type() == QEvent::LayoutRequest) {
        layOutContent();
    }
    return QWidget::event(event);
}

void NotchSurfaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutContent();
}

// A floating card keeps one radius for all presentations; an attached surface is rounder when
// expanded.
qreal NotchSurfaceView::bottomCornerRadius(const NotchSurfaceRenderStyle& style, NotchPresentation presentation)
{
    if (style.isFloatingCard()) {
        return 14;
    }
    return isExpanded(presentation) ? 22 : 10;
}

qreal NotchSurfaceView::bottomCornerRadius() const
{
    return bottomCornerRadius(m_layoutModel.renderStyle(), presentation());
}

NotchSurfaceShape NotchSurfaceView::shape() const
{
    NotchSurfaceShape shape;
    shape.bottomRadius = bottomCornerRadius();
    shape.topFlareRadius = m_layoutModel.flareRadius();
    shape.renderStyle = m_layoutModel.renderStyle();
    return shape;
}

QPainterPath NotchSurfaceView::outline() const
{
    return outline(rect());
}

// Takes the bounds as an argument so that the same shape can be drawn for a slightly smaller
// rectangle, as the card's edge needs.
QPainterPath NotchSurfaceView::outline(const QRectF& bounds) const
{
    return shape().path(bounds);
}

// Draws the surface into a pixmap and copies that on each paint, so repaints caused by the
// children do not fill the antialiased path again.
void NotchSurfaceView::paintEvent(QPaintEvent*)
{
    const QPainterPath path = outline();
    const bool floatingCard = m_layoutModel.renderStyle().isFloatingCard();
    const qreal ratio = devicePixelRatioF();
    // Each value that affects the drawing is compared, so anything new that the drawing depends on
    // must be added here, or a stale picture stays. A surface of 400 by 200 at ratio 2 needs a
    // pixmap of 800 by 400.
    if (m_drawnSurface.isNull() || m_drawnSurface.size() != size() * ratio
        || m_drawnSurface.devicePixelRatio() != ratio || m_drawnAsFloatingCard != floatingCard
        || m_drawnOutline != path) {
        m_drawnSurface = QPixmap(size() * ratio);
        // Set before painting, so that the painter works in the widget's own units and the path
        // needs no scaling.
        m_drawnSurface.setDevicePixelRatio(ratio);
        m_drawnSurface.fill(Qt::transparent);
        m_drawnOutline = path;
        m_drawnAsFloatingCard = floatingCard;
        QPainter painter(&m_drawnSurface);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, ColorPalette::surfaceBlack());
        if (floatingCard) {
            // A floating card stands apart from what lies below: without a
            // compositor to draw a window shadow, a faint edge does it.
            painter.strokePath(outline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)), QColor(255, 255, 255, 56));
        }
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_drawnSurface);
}

}  // namespace lirva
