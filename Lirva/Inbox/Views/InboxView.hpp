#pragma once

#include "Inbox/InboxItem.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <QWidget>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace lirva {

class AppController;
class ChipToggle;
class ContentUnavailableView;
class InboxItemRow;
class RowStack;
class WindowButton;

/// The Inbox page: a composer with type chips, filter chips with counts, and
/// the captured thoughts, newest first, following the store as it changes.
/// The list reads its items a page at a time as it scrolls towards its end;
/// a change of the store reads the pages shown again and reuses their rows.
class InboxView : public QWidget {
    Q_OBJECT

public:
    InboxView(AppController& appController, ModelContext& modelContext, QWidget* parent = nullptr);
    ~InboxView() override;

    /// Every change asks the page to give its composer the keyboard.
    qint64 captureFocusRequest() const { return m_captureFocusRequest; }
    void setCaptureFocusRequest(qint64 request);

    bool isCaptureFocused() const;
    bool didCopyAll() const { return m_didCopyAll; }
    /// How long "Copied" shows after Copy All.
    void setCopyConfirmationDuration(std::chrono::milliseconds duration) { m_copyConfirmationDuration = duration; }

    /// Every stored item, newest first, read from the store (none while it
    /// cannot be read).
    std::vector<std::shared_ptr<InboxItem>> items() const;
    /// How many items the filter lets through, as last counted.
    qint64 listedItemCount() const { return m_listedItemCount; }
    /// The rows built so far, in list order.
    const std::vector<InboxItemRow*>& rows() const { return m_rows; }

    /// Files the draft: through the open quick capture when it lives in the
    /// window, else straight into the inbox.
    void save();
    void copyAll();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeComposer();
    QWidget* makeListArea();
    void requestCaptureFocus();
    void handleEscape();
    void applyTypedPrefix();
    void updateDraft();
    void updateSaveButton();
    void updateErrors();
    void updateCopyAllButton();
    void setDidCopyAll(bool copied);
    void reload();
    void showFirstPage();
    void growRenderedRows();
    /// Shows `items` from the first row on, reusing the rows there are.
    void showItems(const std::vector<std::shared_ptr<InboxItem>>& items);
    void appendRows(const std::vector<std::shared_ptr<InboxItem>>& items);
    InboxItemRow* makeRow(const std::shared_ptr<InboxItem>& item);

    AppController& m_appController;
    ModelContext& m_modelContext;
    std::optional<ObjectStoreError> m_readError;
    qint64 m_listedItemCount = 0;
    qint64 m_captureFocusRequest = 0;
    bool m_didCopyAll = false;
    std::chrono::milliseconds m_copyConfirmationDuration{1500};

    WindowButton* m_copyAllButton = nullptr;
    QLineEdit* m_captureField = nullptr;
    std::array<ChipToggle*, 3> m_typeChips{};
    WindowButton* m_saveButton = nullptr;
    QLabel* m_captureError = nullptr;
    std::array<ChipToggle*, 4> m_filterChips{};
    QLabel* m_itemError = nullptr;
    QWidget* m_listArea = nullptr;
    QStackedLayout* m_listStack = nullptr;
    ContentUnavailableView* m_emptyState = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    RowStack* m_rowStack = nullptr;
    std::vector<InboxItemRow*> m_rows;
};

}  // namespace lirva
