// Reads the system's fonts on a thread of its own while the program starts: the font
// configuration while the application object connects to the display, then the font database
// while the main thread builds the windows. What the windows measure first then finds it read,
// or waits only for the rest; nothing changes in what is shown. Linux only (fontconfig); a
// no-op elsewhere.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class FontWarmUp {
public:
    // Before the application object: starts reading the font configuration.
    FontWarmUp();
    // Waits for the thread; the database is left half read by no one.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Once the application object exists (and the font substitutions are in): the thread fills
    // the font database.
    void applicationReady();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ready = false;   // under m_lock: the database may be filled
    bool m_ending = false;  // under m_lock: the program ends before it was
    std::thread m_thread;
};
