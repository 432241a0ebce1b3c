#pragma once

namespace lirva::test {

/// Keeps the Lirva processes a test starts from meeting those of other
/// tests that run at the same time, or a Lirva the user runs: one Lirva per
/// user holds a name in the abstract socket namespace, which belongs to the
/// network namespace.
///
/// Where it may (as root), this process moves to a network namespace of its
/// own, and every process it starts from then on with it. Elsewhere it waits
/// for, then holds, a lock that every launching test of this user takes, so
/// that such tests run one at a time.
class LaunchIsolation {
public:
    LaunchIsolation();
    ~LaunchIsolation();
    LaunchIsolation(const LaunchIsolation&) = delete;
    LaunchIsolation& operator=(const LaunchIsolation&) = delete;

    /// Whether this process has a network namespace of its own.
    bool isPrivate() const { return m_private; }

private:
    bool m_private = false;
    int m_lock = -1;
};

}  // namespace lirva::test
