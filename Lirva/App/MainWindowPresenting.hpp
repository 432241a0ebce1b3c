#pragma once

namespace lirva {

/// What the controller needs of the main window: a way to bring it forward.
/// The window layer implements it; the controller stays free of widgets.
class MainWindowPresenting {
public:
    virtual ~MainWindowPresenting() = default;
    /// Shows the window, makes it key and brings it to the front.
    virtual void showWindow() = 0;
};

}  // namespace lirva
