#pragma once

#include "Meetings/Meeting.hpp"
#include "ObjectStore/ModelContext.hpp"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace lirva {

class AppController;
class ContentUnavailableView;
class MeetingDetailView;
class MeetingListView;
class WindowButton;

/// The Meetings page: every stored meeting, newest first, or the detail of
/// one of them, under the page's header and the meeting controller's last
/// error. While meeting notes are unsupported or off, or no meeting exists,
/// an explanation stands in place of the list. The page answers the
/// controller's review requests when it comes on screen and whenever one
/// arrives; opening the ready meeting takes down the ready notice.
class MeetingsView : public QWidget {
    Q_OBJECT

public:
    /// `openSettings` is the action of the "Open Settings" buttons.
    MeetingsView(AppController& appController, ModelContext& modelContext, std::function<void()> openSettings,
                 QWidget* parent = nullptr);
    ~MeetingsView() override;

    std::optional<QUuid> selectedMeetingID() const { return m_selectedMeetingID; }
    /// The list is wanted even though a meeting is selected.
    bool isShowingList() const { return m_isShowingList; }
    /// The listed meeting with the selected identifier, if there is one.
    std::shared_ptr<Meeting> selectedMeeting() const;

    /// Opens the meeting's detail; opening the ready meeting clears the
    /// ready notice.
    void select(const std::shared_ptr<Meeting>& meeting);
    /// Consumes the controller's requested meeting: opens it when it is
    /// listed; otherwise shows the list unless a meeting is selected.
    void handleReviewRequest();
    /// Back from the detail (its back control and Escape): the list shows,
    /// and the meeting stays selected.
    void showList();
    /// Before the open detail is left, by this page or by the window: asks
    /// about notes typed and not saved, and returns true while `leave` waits
    /// for the answer (see NotesSection::asksBeforeLeaving). False when
    /// nothing needs asking; `leave` then does not run.
    bool asksBeforeLeaving(std::function<void()> leave);

    MeetingListView* list() const { return m_list; }
    MeetingDetailView* detail() const { return m_detail; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeBanner();
    void updateBanner();
    QWidget* makeStorageNotice();
    /// The controller's sentence about saving, and the waiting meetings' rows.
    void updateStorageNotice();
    /// Chooses the content again: explanation, detail or list.
    void updateContent();
    void showMessage(const QString& identifier, const QString& title, const QString& systemImage,
                     const QString& description, bool offersSettings);
    void showDetail(const std::shared_ptr<Meeting>& meeting);
    void dropDetail();
    std::shared_ptr<Meeting> listedMeeting(const QUuid& id) const;

    /// The keyboard is on this page while it shows, or nowhere in its
    /// window: what replaces the list or the detail takes it.
    bool keyboardIsHere() const;
    /// Takes the keyboard off the list or the detail before the content
    /// changes, so that Qt does not hand it on by its own rule (the list
    /// would pass it to the next row).
    void releaseKeyboardFromContent();
    /// Puts the keyboard on `target`. After a click it goes there quietly:
    /// no focus ring shows until a key moves the keyboard again.
    void placeKeyboard(QWidget* target);
    /// Back on the list: the keyboard goes to the row of the meeting just
    /// left (which stood at `leftIndex`), or, once that meeting is gone, to
    /// the row that took its place; without one, to the first row.
    void returnKeyboardToList(std::optional<qint64> leftIndex);
    /// A click or a tap in this page's window, or in a dialog over it, is
    /// being handled.
    void notePointerInput();

    AppController& m_appController;
    ModelContext& m_modelContext;
    std::function<void()> m_openSettings;
    std::optional<QUuid> m_selectedMeetingID;
    bool m_isShowingList = true;
    /// Where the selected meeting stood in the list when it was opened.
    std::optional<qint64> m_selectedIndex;
    bool m_handlingPointerInput = false;

    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    WindowButton* m_bannerSettingsButton = nullptr;
    QWidget* m_storageNotice = nullptr;
    QLabel* m_storageNoticeText = nullptr;
    QWidget* m_content = nullptr;
    QStackedLayout* m_contentStack = nullptr;
    ContentUnavailableView* m_message = nullptr;
    WindowButton* m_messageSettingsButton = nullptr;
    MeetingListView* m_list = nullptr;
    MeetingDetailView* m_detail = nullptr;
};

}  // namespace lirva
