// The one owner of a live run: whoever writes a run's capture, or mends it, holds an advisory
// lock on it, so that another instance of the program on the same runs folder neither removes
// the run nor writes its sidecar while it is in use.
#pragma once

#include <QString>

#include <cstdint>

class RunLock {
public:
    RunLock() = default;
    ~RunLock() { release(); }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock on the capture at path, creating an empty file there when create is set.
    // Never waits: false when another holder has it or the file cannot be opened as a regular
    // file (reason() says why).
    bool take(const QString& path, bool create = false);
    void release();
    bool held() const { return m_handle != NoHandle; }
    // Why the last take() failed; empty when the lock is held by another.
    const QString& reason() const { return m_reason; }

private:
    static constexpr std::intptr_t NoHandle = -1;
    std::intptr_t m_handle = NoHandle;  // a descriptor, or a HANDLE on Windows
    QString m_reason;
};

// Whether another holder (this program or another instance) has the lock on the capture at path.
bool runLocked(const QString& path);
