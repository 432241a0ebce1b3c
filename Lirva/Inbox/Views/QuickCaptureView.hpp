#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace lirva {

class ChipToggle;

/// The one-line capture field of the notch: an optional "Meeting note" chip,
/// the text field and a caption line. It owns no model and decides nothing:
/// its host gives it the draft, whether the capture goes to the live meeting
/// and a message, and hears about Return, Escape and focus changes.
class QuickCaptureView : public QWidget {
    Q_OBJECT

public:
    /// Reads and writes a value the host owns.
    template <typename T>
    struct Binding {
        std::function<T()> get;
        std::function<void(const T&)> set;
    };

    QuickCaptureView(Binding<QString> text, std::optional<Binding<bool>> targetsMeeting,
                     std::optional<QString> submissionMessage, std::function<void()> onSubmit,
                     std::function<void()> onCancel, std::function<void(bool)> onFocusChange,
                     QWidget* parent = nullptr);
    ~QuickCaptureView() override;

    /// Takes new inputs from the host; the field's own state is kept.
    void setTargetsMeeting(std::optional<Binding<bool>> targetsMeeting);
    void setSubmissionMessage(std::optional<QString> message);
    /// Reads the bound values again.
    void refresh();

    bool isFocused() const { return m_isFocused; }
    bool didAttemptSubmission() const { return m_didAttemptSubmission; }

    static QString emptyTextMessage()
    {
        return QStringLiteral("Enter a thought after the optional todo, idea, or note prefix.");
    }
    static QString hint() { return QStringLiteral("Return to save \u00B7 Esc to cancel"); }

    /// The longest text a capture field keeps. A line edit drops whatever
    /// goes past its maximum length without a word, so a capture field's
    /// maximum is one more: an edit that reaches it is taken back whole and
    /// `tooLongMessage()` said instead.
    static constexpr int maximumTextLength = 32767;
    static QString tooLongMessage()
    {
        return QStringLiteral("Quick capture holds up to 32,767 characters. The longer text was not added.");
    }
    /// Sets up `field` to tell an edit that went past `maximumTextLength`.
    static void limitTextLength(QLineEdit* field);
    /// Whether an edit of a field set up so went past the limit.
    static bool isTooLong(const QString& edited) { return edited.size() > maximumTextLength; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setFocused(bool focused);
    void updateCaption();

    Binding<QString> m_text;
    std::optional<Binding<bool>> m_targetsMeeting;
    std::optional<QString> m_submissionMessage;
    std::function<void()> m_onSubmit;
    std::function<void()> m_onCancel;
    std::function<void(bool)> m_onFocusChange;
    bool m_isFocused = false;
    bool m_didAttemptSubmission = false;
    /// The last edit went past the length limit and was taken back.
    bool m_refusedTooLong = false;
    /// Numbers each appearance, so that a focus request queued for an earlier
    /// one is dropped.
    quint64 m_appearance = 0;

    ChipToggle* m_chip = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_caption = nullptr;
};

}  // namespace lirva
