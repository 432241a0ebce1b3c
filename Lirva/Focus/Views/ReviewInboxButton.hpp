#pragma once

#include "Window/Views/WindowButton.hpp"

namespace lirva {

class AppController;

/// Takes the user to the Inbox page; its label ends in the number of open
/// inbox items and follows it.
class ReviewInboxButton : public WindowButton {
    Q_OBJECT

public:
    ReviewInboxButton(AppController& appController, const QString& title, QWidget* parent = nullptr);

    /// The label for `title` and `openItemCount`.
    static QString label(const QString& title, qint64 openItemCount);

private:
    void updateLabel();

    AppController& m_appController;
    QString m_title;
};

}  // namespace lirva
