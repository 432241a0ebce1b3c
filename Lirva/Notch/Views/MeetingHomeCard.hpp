#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace lirva {

class AppController;

/// The meeting row of the notch's home tab. The first that holds decides
/// what it shows: while recording, the time, the source and its note count
/// with Add Note and Stop; else the notice of a finished meeting, which
/// opens it on the Meetings page; else, while meeting notes can run and are
/// on, "Take Meeting Notes" (or "Set Up Meeting Notes" without the
/// microphone); else nothing. Below that, the meeting controller's notice
/// about saving while there is one: the recording's audio that cannot be
/// written, or meetings waiting for room to be saved.
class MeetingHomeCard : public QWidget {
    Q_OBJECT

public:
    /// What the card shows.
    enum class Content { none, recording, readyNotice, takeNotes, setUp };

    explicit MeetingHomeCard(AppController& appController, QWidget* parent = nullptr);

    Content content() const { return m_content; }
    /// The notice about saving shows.
    bool showsStorageNotice() const { return m_showsStorageNotice; }

    /// "1 note" for one, else the number and " notes".
    static QString noteCountText(int count);
    /// The ready notice's text for a meeting that ended in `ready` or not.
    static QString readyNoticeText(bool ready);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Content currentContent() const;
    void rebuild();
    void addRecordingCard(AppController& controller);
    void addReadyNotice(AppController& controller);
    void addStartButton(AppController& controller, bool granted);
    void addStorageNotice(const QString& notice);

    QPointer<AppController> m_appController;
    QVBoxLayout* m_column = nullptr;
    Content m_content = Content::none;
    bool m_showsStorageNotice = false;
};

}  // namespace lirva
