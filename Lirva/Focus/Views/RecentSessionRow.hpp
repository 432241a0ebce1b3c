#pragma once

#include "Focus/FocusSession.hpp"

#include <QWidget>

#include <memory>

class QLabel;
class QMenu;

namespace lirva {

class AppController;
class ElidedLabel;
class SymbolMenuButton;

/// One of the latest stored sessions on the Focus page: its name, when it
/// was last saved and how long it was, with a menu to prepare it again or to
/// delete it.
class RecentSessionRow : public QWidget {
    Q_OBJECT

public:
    RecentSessionRow(AppController& appController, std::shared_ptr<FocusSession> session, QWidget* parent = nullptr);

    const std::shared_ptr<FocusSession>& session() const { return m_session; }
    /// "<date> · <minutes> min".
    static QString detailText(const FocusSession& session);
    /// The same to the second, as assistive technology reads it and a
    /// pointer resting on the date shows it ("<date with seconds>, <minutes>
    /// min"): two sessions of one name saved in the same minute differ in it.
    static QString preciseDetailText(const FocusSession& session);

    QLabel* titleLabel() const;
    QLabel* detailLabel() const { return m_detail; }
    QMenu* actionsMenu() const { return m_menu; }

private:
    AppController& m_appController;
    std::shared_ptr<FocusSession> m_session;
    ElidedLabel* m_title;
    QLabel* m_detail;
    SymbolMenuButton* m_menuButton;
    QMenu* m_menu;
};

}  // namespace lirva
