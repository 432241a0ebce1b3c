/*
 * Builds the Inbox page: a composer, filter chips and a list of records read in pages. The draft,
 * its type, the filter and the error messages live in the shared InboxModel; the controls write
 * there, and the model's signals bring the widgets up to date. Changes to records, to the filter
 * or to the shortcut status lead to reload(), which reads the counts and the rows again and passes
 * them to showItems(). Scrolling near the end appends a further page through growRenderedRows().
 * Save and Escape go to the AppController while a quick capture is aimed at the main window, and
 * otherwise act on the model.
 */
#include "Inbox/Views/InboxView.hpp"

#include "App/AppController.hpp"
#include "Inbox/Views/InboxItemRow.hpp"
#include "Inbox/Views/QuickCaptureView.hpp"
#include "Window/Views/ChipToggle.hpp"
#include "Window/Views/ColorPalette.hpp"
#include "Window/Views/ContentUnavailableView.hpp"
#include "Window/Views/PageColumn.hpp"
#include "Window/Views/PageHeader.hpp"
#include "Window/Views/RowStack.hpp"
#include "Window/Views/SurfaceCard.hpp"
#include "Window/Views/WindowButton.hpp"
#include "Window/Views/WindowStyle.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace lirva {
namespace {

// Rows are built in pages of this many as the list scrolls towards its end.
constexpr std::size_t rowBatch = 60;

// A filter's place here is also its place in m_filterChips and in the counts of reload(), which
// takes slot 0 for the whole inbox. Keep "all" first.
constexpr std::array<InboxFilter, 4> allFilters{InboxFilter::all, InboxFilter::todo, InboxFilter::idea,
                                                InboxFilter::note};

std::size_t filterIndex(InboxFilter filter)
{
    // The filter must be in allFilters. For one that is not, the result is 4, one past the last
    // count.
    return static_cast<std::size_t>(std::find(allFilters.begin(), allFilters.end(), filter) - allFilters.begin());
}

/// The items `filter` lets through, newest first.
FetchDescriptor<InboxItem> listedItems(InboxFilter filter)
{
    FetchDescriptor<InboxItem> descriptor;
    // "All" sets no predicate, so it is the one filter that also lists untyped thoughts.
    if (filter != InboxFilter::all) {
        descriptor.predicate = Predicate::equal(QStringLiteral("typeRawValue"), rawValue(filter));
    }
    // Every page must use this same order, because growRenderedRows() continues at an offset equal
    // to the number of rows already built.
    descriptor.sortBy = {{QStringLiteral("createdAt"), false}};
    return descriptor;
}

QString capitalised(QString text)
{
    // An empty string has no first character to write to.
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

/// The list's backing: the field colour of the window in a rounded outline,
/// so the rows read as one sheet.
class ListSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the middle of the one-pixel outline on pixel centres and keeps
        // the whole line inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(frame, 14, 14);
        painter.fillPath(shape, palette().color(QPalette::Base));
        painter.setPen(QPen(ColorPalette::primary(palette(), 0.09), 1));
        painter.drawPath(shape);
    }
};

}  // namespace

InboxView::InboxView(AppController& appController, ModelContext& modelContext, QWidget* parent)
    : QWidget(parent)
    , m_appController(appController)
    , m_modelContext(modelContext)
{
    setObjectName(QStringLiteral("mainInboxPage"));

    const PageColumn page = PageColumn::install(this, 18, QSizePolicy::Expanding);
    QWidget* column = page.column;
    QVBoxLayout* stack = page.stack;

    m_copyAllButton = new WindowButton(QStringLiteral("Copy All"), WindowButton::Kind::bordered);
    m_copyAllButton->setObjectName(QStringLiteral("copyAllInboxItemsButton"));
    m_copyAllButton->setTextStyle(TextStyle::callout, QFont::Medium);
    connect(m_copyAllButton, &QAbstractButton::clicked, this, &InboxView::copyAll);
    stack->addWidget(new PageHeader(QStringLiteral("Inbox"), QStringLiteral("mainInboxPageTitle"), m_copyAllButton, column));

    stack->addWidget(makeComposer());

    auto* filters = new QWidget(column);
    filters->setObjectName(QStringLiteral("inboxFilters"));
    auto* filterRow = new QHBoxLayout(filters);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(8);
    for (std::size_t index = 0; index < allFilters.size(); ++index) {
        const InboxFilter filter = allFilters[index];
        const QString name = capitalised(rawValue(filter));
        // A click only writes the filter to the model. Which chip looks selected is set by
        // reload(), for all the chips together.
        auto* chip = new ChipToggle(name, false, QStringLiteral("inboxFilter") + name,
                                    [this, filter] { m_appController.inbox().setFilter(filter); }, filters);
        m_filterChips[index] = chip;
        filterRow->addWidget(chip);
    }
    filterRow->addStretch(1);
    stack->addWidget(filters);

    m_itemError = new QLabel(column);
    m_itemError->setObjectName(QStringLiteral("inboxActionError"));
    m_itemError->setTextFormat(Qt::PlainText);
    m_itemError->setWordWrap(true);
    WindowStyle::apply(m_itemError, TextStyle::caption, TextRole::destructive);
    stack->addWidget(m_itemError);

    stack->addWidget(makeListArea(), 1);

    InboxModel& inbox = m_appController.inbox();
    // A change of the draft may change the type through its prefix, but a change of the type goes
    // straight to updateDraft(). A type picked by hand is therefore not overruled by the prefix
    // until the draft changes again.
    connect(&inbox, &InboxModel::draftChanged, this, &InboxView::applyTypedPrefix);
    connect(&inbox, &InboxModel::draftTypeChanged, this, &InboxView::updateDraft);
    connect(&inbox, &InboxModel::filterChanged, this, &InboxView::showFirstPage);
    connect(&inbox, &InboxModel::captureErrorMessageChanged, this, &InboxView::updateErrors);
    connect(&inbox, &InboxModel::itemActionErrorMessageChanged, this, &InboxView::updateErrors);
    connect(&m_appController, &AppController::captureSavedChanged, this, &InboxView::updateSaveButton);
    // The message of an empty inbox contains the shortcut status text, so a new status has to be
    // put into it.
    connect(&m_appController, &AppController::shortcutStatusChanged, this, &InboxView::reload);
    modelContext.observeChanges<InboxItem>(this, [this] { reload(); });

    // The signals report only later changes, so the first state is filled in here. This has to
    // come after the composer, the chips and the list area exist, since these methods write to all
    // of them.
    updateDraft();
    updateErrors();
    setDidCopyAll(false);
    reload();
}

InboxView::~InboxView() = default;

QWidget* InboxView::makeComposer()
{
    auto* composer = new QWidget();
    auto* layout = new QVBoxLayout(composer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_captureField = new QLineEdit(composer);
    m_captureField->setObjectName(QStringLiteral("mainInboxCaptureField"));
    m_captureField->setAccessibleName(QStringLiteral("Capture a thought"));
    m_captureField->setPlaceholderText(QStringLiteral("Capture a thought, idea, or task\u2026"));
    WindowStyle::styleTextField(m_captureField);
    // Lets eventFilter() take Escape before the field handles the key.
    m_captureField->installEventFilter(this);
    QuickCaptureView::limitTextLength(m_captureField);
    // textEdited is emitted for the user's edits and not for setText(), so updating the field from
    // the model does not come back here as a new draft.
    connect(m_captureField, &QLineEdit::textEdited, this, [this](const QString& text) {
        InboxModel& inbox = m_appController.inbox();
        // An edit that is too long never reaches the model: the field goes back to the last
        // accepted draft and the message says why.
        if (QuickCaptureView::isTooLong(text)) {
            m_captureField->setText(inbox.draft());
            inbox.setCaptureErrorMessage(QuickCaptureView::tooLongMessage());
            return;
        }
        // Only the length message is withdrawn by an acceptable edit; another capture error stays.
        if (inbox.captureErrorMessage() == QuickCaptureView::tooLongMessage()) {
            inbox.clearCaptureError();
        }
        inbox.setDraft(text);
    });
    connect(m_captureField, &QLineEdit::returnPressed, this, &InboxView::save);
    layout->addWidget(m_captureField);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    for (std::size_t index = 0; index < allInboxItemTypes.size(); ++index) {
        const InboxItemType type = allInboxItemTypes[index];
        const QString name = capitalised(rawValue(type));
        auto* chip = new ChipToggle(name, false, QStringLiteral("inboxComposerType") + name,
                                    [this, type] {
                                        InboxModel& inbox = m_appController.inbox();
                                        // A click on the selected type clears it, and a click on
                                        // another replaces it, so at most one type is chosen at a
                                        // time.
                                        inbox.setDraftType(inbox.draftType() == type ? std::nullopt
                                                                                     : std::optional(type));
                                    },
                                    composer);
        m_typeChips[index] = chip;
        row->addWidget(chip);
    }
    row->addStretch(1);
    m_saveButton = new WindowButton(QStringLiteral("Save"), WindowButton::Kind::prominent, composer);
    m_saveButton->setObjectName(QStringLiteral("mainInboxSaveButton"));
    connect(m_saveButton, &QAbstractButton::clicked, this, &InboxView::save);
    row->addWidget(m_saveButton);
    layout->addLayout(row);

    m_captureError = new QLabel(composer);
    m_captureError->setObjectName(QStringLiteral("mainInboxCaptureError"));
    m_captureError->setTextFormat(Qt::PlainText);
    m_captureError->setWordWrap(true);
    WindowStyle::apply(m_captureError, TextStyle::caption, TextRole::destructive);
    layout->addWidget(m_captureError);

    auto* card = new SurfaceCard(composer, nullptr, 16);
    card->setObjectName(QStringLiteral("mainInboxComposer"));
    return card;
}

QWidget* InboxView::makeListArea()
{
    auto* surface = new ListSurface();
    auto* surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(14, 4, 6, 4);
    surface->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_listArea = new QWidget();
    m_listArea->setObjectName(QStringLiteral("mainInboxItemsContainer"));
    m_listArea->setMinimumHeight(220);
    // Shows either the empty state or the scroll area. The empty state also serves as the read
    // error; reload() picks the page and its words.
    m_listStack = new QStackedLayout(m_listArea);

    m_emptyState = new ContentUnavailableView(QString(), QStringLiteral("tray"), QString(), m_listArea);
    m_listStack->addWidget(m_emptyState);

    m_scrollArea = new QScrollArea(m_listArea);
    m_scrollArea->setObjectName(QStringLiteral("mainInboxItemsScrollView"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WindowStyle::styleScrollArea(m_scrollArea);
    // No Tab stop of its own: Tab goes to the list's first control.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_rowStack = new RowStack(m_scrollArea);
    m_rowStack->setContentsMargins(0, 0, 8, 0);
    m_scrollArea->setWidget(m_rowStack);
    // Has to follow setWidget(), which turns the background fill on. With the fill left on, the
    // rows would cover the colour painted by ListSurface.
    m_rowStack->setAutoFillBackground(false);
    connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The next page is fetched 240 pixels before the end, so that rows are ready when the user
        // gets there. With a maximum of 1000, that starts at 760. When the maximum is 240 or less,
        // every change of the value qualifies, and growRenderedRows() itself stops once all the
        // items have rows.
        if (value >= m_scrollArea->verticalScrollBar()->maximum() - 240) {
            growRenderedRows();
        }
    });
    m_listStack->addWidget(m_scrollArea);

    surfaceLayout->addWidget(m_listArea);
    return surface;
}

void InboxView::setCaptureFocusRequest(qint64 request)
{
    // The number identifies a request: passing the same one again must not pull the focus back to
    // the field.
    if (request == m_captureFocusRequest) {
        return;
    }
    m_captureFocusRequest = request;
    requestCaptureFocus();
}

bool InboxView::isCaptureFocused() const
{
    return m_captureField->hasFocus();
}

// Clears the old capture error at once but moves the focus only when control returns to the event
// loop. The timer is bound to this view, so nothing runs if the view is gone by then.
void InboxView::requestCaptureFocus()
{
    m_appController.inbox().clearCaptureError();
    // The field takes the keyboard once it is on screen.
    QTimer::singleShot(0, this, [this] {
        if (QWidget* top = window(); top && !top->isActiveWindow()) {
            top->activateWindow();
        }
        m_captureField->setFocus(Qt::OtherFocusReason);
    });
}

void InboxView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The request number is kept, so once one above zero has been made, each later showing of the
    // page focuses the field again.
    if (m_captureFocusRequest > 0 || m_appController.quickCaptureDestination() == QuickCaptureDestination::mainWindow) {
        requestCaptureFocus();
    }
}

// Receives an Escape that the focused child left unhandled. One pressed in the capture field is
// consumed by eventFilter() and does not arrive here as well.
void InboxView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        handleEscape();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool InboxView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_captureField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        handleEscape();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void InboxView::handleEscape()
{
    // A quick capture aimed at this window is the controller's to cancel, wherever the focus is on
    // the page.
    if (m_appController.quickCaptureDestination() == QuickCaptureDestination::mainWindow) {
        m_appController.cancelQuickCapture();
        return;
    }
    // Outside a quick capture, Escape discards the draft only while the field has the focus;
    // pressed elsewhere on the page, it leaves the draft alone.
    if (m_captureField->hasFocus()) {
        InboxModel& inbox = m_appController.inbox();
        inbox.setDraft(QString());
        // Emptying the draft does not do this by itself, because applyTypedPrefix() sets a type
        // but never clears one.
        inbox.setDraftType(std::nullopt);
        inbox.setCaptureErrorMessage(std::nullopt);
        m_captureField->clearFocus();
    }
}

void InboxView::save()
{
    const QDateTime now = m_appController.currentDate();
    // The Save button and Return in the field both end here. A quick capture is submitted through
    // the controller; any other draft is saved by the model, and the confirmation follows only if
    // that succeeded.
    if (m_appController.quickCaptureDestination() == QuickCaptureDestination::mainWindow) {
        m_appController.submitQuickCapture(now);
        return;
    }
    if (m_appController.inbox().saveDraft(now)) {
        m_appController.showCaptureSaved(false);
    }
}

void InboxView::copyAll()
{
    // Copies the whole inbox, whatever filter is chosen and however few rows are built. The read
    // error is checked first because items() turns a failed read into an empty list.
    if (m_readError || !m_appController.inbox().copyAll(items())) {
        return;
    }
    setDidCopyAll(true);
    // Each copy clears the confirmation after its own wait; none is cancelled.
    QPointer<InboxView> self(this);
    QTimer::singleShot(m_copyConfirmationDuration, this, [self] {
        if (self) {
            self->setDidCopyAll(false);
        }
    });
}

void InboxView::setDidCopyAll(bool copied)
{
    m_didCopyAll = copied;
    m_copyAllButton->setText(copied ? QStringLiteral("Copied") : QStringLiteral("Copy All"));
    m_copyAllButton->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copyAllButton->setAccessibleName(copied ? QStringLiteral("All inbox items copied")
                                              : QStringLiteral("Copy all inbox items"));
    // The two titles differ in width, so the layout has to ask for the size again.
    m_copyAllButton->updateGeometry();
}

void InboxView::applyTypedPrefix()
{
    // A typed prefix selects its type; removing it leaves the type as it is.
    InboxModel& inbox = m_appController.inbox();
    // The type is selected only once a body follows the prefix: "idea:" alone parses to nothing,
    // while "idea: l" selects idea.
    if (const auto parsed = parseInboxCapture(inbox.draft()); parsed && parsed->type) {
        inbox.setDraftType(parsed->type);
    }
    // Needed even when the type stays the same, since the field and the Save button depend on the
    // draft too.
    updateDraft();
}

void InboxView::updateDraft()
{
    InboxModel& inbox = m_appController.inbox();
    // setText() moves the cursor to the end and clears the undo history. Skipping it when the
    // texts agree lets the user go on typing in the middle of the line.
    if (m_captureField->text() != inbox.draft()) {
        m_captureField->setText(inbox.draft());
    }
    for (std::size_t index = 0; index < allInboxItemTypes.size(); ++index) {
        // With no draft type the comparison fails for each chip, and none is selected.
        m_typeChips[index]->setSelected(inbox.draftType() == allInboxItemTypes[index]);
    }
    updateSaveButton();
}

void InboxView::updateSaveButton()
{
    const bool saved = m_appController.isCaptureSaved();
    const QString title = saved ? QStringLiteral("Saved") : QStringLiteral("Save");
    m_saveButton->setText(title);
    m_saveButton->setAccessibleName(title);
    m_saveButton->updateGeometry();
    m_saveButton->setEnabled(parseInboxCapture(m_appController.inbox().draft()).has_value());
}

void InboxView::updateErrors()
{
    const InboxModel& inbox = m_appController.inbox();
    m_captureError->setText(inbox.captureErrorMessage().value_or(QString()));
    m_captureError->setVisible(inbox.captureErrorMessage().has_value());
    m_itemError->setText(inbox.itemActionErrorMessage().value_or(QString()));
    m_itemError->setVisible(inbox.itemActionErrorMessage().has_value());
}

std::vector<std::shared_ptr<InboxItem>> InboxView::items() const
{
    // Reads without a limit, unlike the list. A failed read gives an empty result, which the
    // caller cannot tell from an empty inbox.
    return m_modelContext.fetch(listedItems(InboxFilter::all)).value_or(std::vector<std::shared_ptr<InboxItem>>{});
}

void InboxView::growRenderedRows()
{
    // The count comes from the last reload(). With 150 listed items the pages start at 0, 60 and
    // 120; the last brings 30 rows, and after that this returns early.
    if (m_readError || static_cast<qint64>(m_rows.size()) >= m_listedItemCount) {
        return;
    }
    auto page = listedItems(m_appController.inbox().filter());
    page.fetchOffset = static_cast<qsizetype>(m_rows.size());
    page.fetchLimit = static_cast<qsizetype>(rowBatch);
    auto fetched = m_modelContext.fetch(page);
    if (!fetched) {
        // Shows the failure in place of the list.
        reload();
        return;
    }
    appendRows(*fetched);
}

void InboxView::showFirstPage()
{
    // Another filter lists other items: start again from the first page.
    showItems({});
    // With m_rows now empty, this asks for one page again, not for as many rows as the previous
    // filter had built.
    reload();
}

void InboxView::reload()
{
    const InboxModel& inbox = m_appController.inbox();
    const InboxFilter filter = inbox.filter();

    // The counts and the rows shown so far (a page at least), read again.
    std::optional<ObjectStoreError> readError;
    std::array<qint64, 4> counts{};
    // Stops at the first failed count, and the rows are then not read either.
    for (std::size_t index = 0; index < allFilters.size() && !readError; ++index) {
        if (auto count = m_modelContext.fetchCount(listedItems(allFilters[index]))) {
            counts[index] = *count;
        } else {
            readError = count.error();
        }
    }
    std::vector<std::shared_ptr<InboxItem>> shown;
    if (!readError) {
        auto window = listedItems(filter);
        // Reads as many records as there are rows, so a list scrolled to 120 rows keeps its length
        // when a record changes. With 10 rows it still asks for 60, which leaves room for new
        // items.
        window.fetchLimit = static_cast<qsizetype>(std::max(m_rows.size(), rowBatch));
        if (auto fetched = m_modelContext.fetch(window)) {
            shown = std::move(*fetched);
        } else {
            readError = fetched.error();
        }
    }
    // Nothing read before a failure is shown or counted until a read succeeds.
    m_readError = readError;
    m_listedItemCount = readError ? 0 : counts[filterIndex(filter)];

    for (std::size_t index = 0; index < allFilters.size(); ++index) {
        ChipToggle* chip = m_filterChips[index];
        const QString name = capitalised(rawValue(allFilters[index]));
        chip->setTitle(readError ? name : QStringLiteral("%1 %2").arg(name).arg(counts[index]));
        chip->setSelected(filter == allFilters[index]);
    }
    // Uses the count of the whole inbox, not of the filter: the button stays enabled over an empty
    // filtered list when there are other items to copy.
    m_copyAllButton->setEnabled(!readError && counts[0] > 0);

    m_emptyState->setSystemImage(readError ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("tray"));
    // A failed read also leaves the list empty, so it has to be told apart before the test for no
    // items.
    if (readError) {
        m_emptyState->setObjectName(QStringLiteral("inboxReadError"));
        m_emptyState->setTitle(QStringLiteral("Lirva could not read the inbox."));
        m_emptyState->setDescription(readError->description());
        m_listStack->setCurrentWidget(m_emptyState);
    } else if (shown.empty()) {
        if (filter == InboxFilter::all) {
            m_emptyState->setObjectName(QStringLiteral("emptyInboxMessage"));
            m_emptyState->setTitle(QStringLiteral("No captured thoughts"));
            m_emptyState->setDescription(QStringLiteral("Capture a thought here. ") + m_appController.shortcutStatusText());
        } else {
            m_emptyState->setObjectName(QStringLiteral("filteredEmptyInboxMessage"));
            m_emptyState->setTitle(QStringLiteral("No %1 items").arg(rawValue(filter)));
            m_emptyState->setDescription(QStringLiteral("Choose another filter or capture a new item."));
        }
        m_listStack->setCurrentWidget(m_emptyState);
    } else {
        m_listStack->setCurrentWidget(m_scrollArea);
    }
    // After a failed read this removes all the rows, and the next successful reload() therefore
    // starts with one page.
    showItems(shown);
}

void InboxView::showItems(const std::vector<std::shared_ptr<InboxItem>>& items)
{
    // A record keeps its row, which moves to the record's new place; rows of
    // records no longer listed show the new ones, and only what is still
    // missing is built. A capture thus moves one row to the top instead of
    // changing the text of every row.
    std::unordered_map<const InboxItem*, InboxItemRow*> byItem;
    for (InboxItemRow* row : m_rows) {
        // Rows are matched by the record's address. Each row shares ownership of its record, so
        // the address cannot pass to another record meanwhile. A record that came back as a
        // different object would just be treated as a new one.
        byItem.emplace(row->item().get(), row);
    }
    std::vector<InboxItemRow*> next(items.size(), nullptr);
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (auto found = byItem.find(items[index].get()); found != byItem.end()) {
            next[index] = found->second;
            // What is left in the map after this loop are the records no longer listed. Removing a
            // match also keeps one row from being placed twice.
            byItem.erase(found);
        }
    }
    std::vector<InboxItemRow*> spare;
    // Walks m_rows and not the map, whose order is unspecified, so that spare rows are reused from
    // the top of the list down.
    for (InboxItemRow* row : m_rows) {
        if (byItem.count(row->item().get()) > 0) {
            spare.push_back(row);
        }
    }
    std::size_t reused = 0;
    // With rows A, B, C and the items D, A, B, the rows of A and B are kept, C's row is spare and
    // now shows D, and no row is built or deleted.
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (next[index]) {
            next[index]->setItem(items[index]);
        } else if (reused < spare.size()) {
            next[index] = spare[reused++];
            next[index]->setItem(items[index]);
        } else {
            next[index] = makeRow(items[index]);
        }
    }
    // The stack moves only the rows whose place changed.
    m_rowStack->setRows({next.begin(), next.end()});
    // The first spare rows, up to the count reused, have a new record by now; only the rest are
    // dropped.
    for (std::size_t index = reused; index < spare.size(); ++index) {
        InboxItemRow* row = spare[index];
        // A row's own menu may be what changed the list.
        row->setParent(nullptr);
        // Deletion waits for the event loop, because the row's Delete action may still be running
        // further up the call stack.
        row->deleteLater();
    }
    // m_rows stays in list order and without gaps: its size is the offset of the next page.
    m_rows = std::move(next);
}

InboxItemRow* InboxView::makeRow(const std::shared_ptr<InboxItem>& item)
{
    // Shown by the stack once it has its place.
    auto* row = new InboxItemRow(m_appController, item, m_rowStack);
    row->hide();
    return row;
}

void InboxView::appendRows(const std::vector<std::shared_ptr<InboxItem>>& items)
{
    // Does no matching against existing rows, so the items must be those that follow the last row.
    // The stack and m_rows receive the new rows in the same order.
    std::vector<QWidget*> added;
    added.reserve(items.size());
    for (const auto& item : items) {
        InboxItemRow* row = makeRow(item);
        added.push_back(row);
        m_rows.push_back(row);
    }
    m_rowStack->appendRows(added);
}

}  // namespace lirva
