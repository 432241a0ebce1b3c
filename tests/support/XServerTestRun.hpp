#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <utility>

namespace lirva::test {

/// True in a child process that `rerunOnXServer` started: the X11 platform
/// on a private X server.
bool isOnXServer();

/// Runs the current test again in a child process of this test executable,
/// with the X11 platform on a private X server (Xvfb) whose screen is
/// `screenSize`, with `environment` added; the child's failures fail this
/// test, with its output. Skips when no X server can start. Use it as the
/// first line of a test that needs a real display:
///     if (!test::isOnXServer()) { return test::rerunOnXServer(); }
void rerunOnXServer(QSize screenSize = QSize(1512, 982), const QList<std::pair<QString, QString>>& environment = {});

}  // namespace lirva::test
