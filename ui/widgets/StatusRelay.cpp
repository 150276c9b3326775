// The status hand-over from the reader thread to the window.
#include "ui/widgets/StatusRelay.h"

#include <QMetaObject>

#include <utility>

StatusRelay::StatusRelay(QObject* context, Show show) : m_context(context), m_show(std::move(show))
{
}

void StatusRelay::post(std::string_view text)
{
    {
        const std::lock_guard hold(m_lock);
        m_latest.assign(text);
        m_waiting = true;
    }
    // Only the post that finds the flag clear queues a call; until that call starts, newer
    // texts just replace the one waiting in the slot.
    if (!m_posted.exchange(true))
        QMetaObject::invokeMethod(
            m_context, [this] { drain(); }, Qt::QueuedConnection);
}

void StatusRelay::drain()
{
    // Cleared before taking the text: a text stored after this point queues a drain of its own.
    m_posted.store(false);
    {
        const std::lock_guard hold(m_lock);
        if (!m_waiting)
            return;
        m_waiting = false;
        m_taken.swap(m_latest);
    }
    if (!m_closed)
        m_show(QString::fromUtf8(m_taken.data(), static_cast<qsizetype>(m_taken.size())));
}

void StatusRelay::close()
{
    m_closed = true;
}
