// The status hand-over from the reader thread to the window.
#include "ui/widgets/StatusRelay.h"

#include <QMetaObject>

#include <utility>

StatusRelay::StatusRelay(QObject* context, Show show, Hold hold, Clock now)
    : m_context(context), m_show(std::move(show)), m_hold(std::move(hold)), m_now(std::move(now))
{
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_holdTimer, &QTimer::timeout, context, [this] { holdEnded(); });
}

void StatusRelay::post(std::string_view text)
{
    postWith(text, std::nullopt);
}

void StatusRelay::post(std::string_view text, const FrameFigures& figures)
{
    postWith(text, figures);
}

void StatusRelay::postWith(std::string_view text, const std::optional<FrameFigures>& figures)
{
    const std::chrono::nanoseconds at =
        m_now ? m_now() : std::chrono::steady_clock::now().time_since_epoch();
    {
        const std::lock_guard hold(m_lock);
        m_latest.assign(text);
        m_latestFigures = figures;
        m_waiting = true;
        m_earlierGap = m_postGap;
        m_postGap = m_anyPosted ? at - m_postedAt : std::chrono::nanoseconds::max();
        m_anyPosted = true;
        m_postedAt = at;
    }
    // Only the post that finds the flag clear queues a call; until that call starts, newer
    // texts just replace the one waiting in the slot.
    if (!m_posted.exchange(true))
        QMetaObject::invokeMethod(
            m_context, [this] { drain(); }, Qt::QueuedConnection);
}

void StatusRelay::drain()
{
    if (!m_hold) {
        // Cleared before taking the text: a text stored after this point queues a drain of
        // its own.
        m_posted.store(false);
        showWaiting();
        return;
    }
    // A drain queued while a hold runs leaves the text to the hold's end.
    if (m_holdTimer.isActive())
        return;
    // While a text is held the flag stays set, so the reader queues nothing: newer texts just
    // replace the one waiting, and the hold's end takes the newest.
    if (!showWaiting()) {
        m_posted.store(false);
        // A text stored between the look and the clear found the flag set and queued nothing.
        if (!showWaiting())
            return;
        m_posted.store(true);
    }
    if (!m_closed)
        m_holdTimer.start(std::chrono::ceil<std::chrono::milliseconds>(m_hold()));
}

void StatusRelay::holdEnded()
{
    if (m_closed)
        return;
    // Texts that keep coming faster than a hold come faster than the screen shows pictures:
    // the newest is then shown every few refreshes, which no eye reading it can tell from
    // every one, at a fraction of the paints. Two gaps, not one, so that a text late by a
    // stall and the next one on time are not taken for a stream; a text after a quiet spell,
    // and texts slower than the screen, never wait beyond the hold they came in.
    if (m_heldFor < StatusStreamHolds) {
        const auto hold = m_hold();
        bool stream = false;
        {
            const std::lock_guard lock(m_lock);
            stream = m_waiting && m_postGap < hold && m_earlierGap < hold;
        }
        if (stream) {
            ++m_heldFor;
            ++m_addedHolds;
            m_holdTimer.start(std::chrono::ceil<std::chrono::milliseconds>(hold));
            return;
        }
    }
    m_heldFor = 1;
    drain();
}

bool StatusRelay::showWaiting()
{
    {
        const std::lock_guard hold(m_lock);
        if (!m_waiting)
            return false;
        m_waiting = false;
        m_taken.swap(m_latest);
        m_takenFigures = m_latestFigures;
    }
    if (m_closed)
        return true;
    if (m_takenFigures && m_showFigures)
        m_showFigures(*m_takenFigures);
    m_show(QString::fromUtf8(m_taken.data(), static_cast<qsizetype>(m_taken.size())));
    return true;
}

void StatusRelay::drop()
{
    const std::lock_guard hold(m_lock);
    m_waiting = false;
}

void StatusRelay::close()
{
    m_closed = true;
    m_holdTimer.stop();
}
