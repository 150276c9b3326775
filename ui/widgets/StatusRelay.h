// Carries the reader thread's newest status text to the UI thread without ever making the
// reader wait and without queueing more than one call at a time; given a hold, at most one text
// per hold is taken, so that texts faster than the panel can show them cost the UI thread
// nothing; and while texts keep coming faster than one per hold, at most one per
// StatusStreamHolds holds. A text may travel with its frame's figures, which reach the window
// with it.
#pragma once

#include "core/FrameFigures.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// How many holds a text waits at most while texts keep coming faster than one per hold: with a
// hold of one screen refresh, a picture every third refresh (20 a second at 60 Hz), the newest.
constexpr int StatusStreamHolds = 3;

class StatusRelay {
public:
    using Show = std::function<void(const QString&)>;
    using Hold = std::function<std::chrono::nanoseconds()>;
    using Clock = std::function<std::chrono::nanoseconds()>;
    using ShowFigures = std::function<void(const FrameFigures&)>;

    // show runs on the thread of context, which must outlive the relay's last post(); the
    // relay is made on that thread. After a text is shown, the next is taken no sooner than
    // hold() later (none: at once). A hold that ends with a text waiting, posted like the one
    // before it less than a hold after the text before that, is followed by another hold, up to
    // StatusStreamHolds in all, and the newest text is taken at the end of the last. now
    // (default: the steady clock) is when a text is posted.
    StatusRelay(QObject* context, Show show, Hold hold = {}, Clock now = {});
    StatusRelay(const StatusRelay&) = delete;
    StatusRelay& operator=(const StatusRelay&) = delete;

    // Reader thread: keeps a copy of text as the newest and queues a drain unless one is
    // already queued. The copy reuses the slot's buffer, so a post allocates nothing.
    void post(std::string_view text);
    // Reader thread: the same, with the frame's figures, which go to showFigures just before
    // the text goes to show.
    void post(std::string_view text, const FrameFigures& figures);
    // UI thread, before the first post.
    void setShowFigures(ShowFigures showFigures) { m_showFigures = std::move(showFigures); }

    // UI thread: shows the newest text, if any is waiting and the relay is still open.
    void drain();
    // UI thread: true while the relay waits out a hold before it takes the next text.
    bool holding() const { return m_holdTimer.isActive(); }
    // UI thread: how many holds were added after holds that ended with a text waiting.
    int addedHolds() const { return m_addedHolds; }

    // UI thread: a text still waiting is dropped; later ones are shown as ever. For a window
    // that shows something else from now on (a capture), once the reader has ended.
    void drop();
    // UI thread: texts still queued are dropped and later ones are never shown.
    void close();

private:
    void postWith(std::string_view text, const std::optional<FrameFigures>& figures);
    // UI thread: shows the waiting text, if any; false when none was waiting.
    bool showWaiting();
    // UI thread: the hold timer's end; holds once more while texts come faster than the hold.
    void holdEnded();

    QObject* m_context;
    Show m_show;
    Hold m_hold;
    Clock m_now;
    ShowFigures m_showFigures;
    // Written and read on the UI thread only: runs while a shown text is held.
    QTimer m_holdTimer;
    std::mutex m_lock;
    // Written by the reader in post(), taken by the UI thread in drain(); under m_lock. The
    // taken text's buffer comes back as the next slot, so both keep their capacity.
    std::string m_latest;
    std::optional<FrameFigures> m_latestFigures;  // posted with m_latest; under m_lock
    bool m_waiting = false;  // m_latest holds a text not taken yet; under m_lock
    // When the newest text was posted, how long after the one before it, and how long that one
    // came after the one before; under m_lock.
    std::chrono::nanoseconds m_postedAt{0};
    std::chrono::nanoseconds m_postGap = std::chrono::nanoseconds::max();
    std::chrono::nanoseconds m_earlierGap = std::chrono::nanoseconds::max();
    bool m_anyPosted = false;
    // Written and read on the UI thread only: the text drain() took last.
    std::string m_taken;
    std::optional<FrameFigures> m_takenFigures;
    // Set by the reader when it queues a drain; cleared by the UI thread as the drain starts,
    // or, with a hold, once a hold ends with nothing waiting.
    std::atomic<bool> m_posted{false};
    // Written and read on the UI thread only.
    bool m_closed = false;
    int m_heldFor = 1;  // holds in a row the waiting text has been held for, this one too
    int m_addedHolds = 0;
};
