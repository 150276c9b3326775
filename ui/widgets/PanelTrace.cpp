// Timestamps the status panel's paints into a file when asked to.
#include "ui/widgets/PanelTrace.h"

#include "ui/widgets/StatusPanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <chrono>
#include <memory>

namespace {

class PanelTrace final : public QObject {
public:
    PanelTrace(StatusPanel* panel, std::unique_ptr<QFile> file)
        : QObject(panel), m_panel(panel), m_file(std::move(file))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_panel || event->type() != QEvent::Paint || m_painting)
            return false;
        // The paint is run here, so the time taken is when the caption has been drawn.
        m_painting = true;
        const bool handled = QCoreApplication::sendEvent(m_panel, event);
        m_painting = false;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const QByteArray line =
            QByteArray::number(static_cast<qint64>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())) +
            ' ' + m_panel->shownCaption().toUtf8() + '\n';
        m_file->write(line);
        return handled;
    }

private:
    StatusPanel* m_panel;
    bool m_painting = false;
    // Written on the UI thread only, one unbuffered write per paint.
    std::unique_ptr<QFile> m_file;
};

}  // namespace

void tracePanelIfAsked(StatusPanel* panel)
{
    const QString path = qEnvironmentVariable(PanelTraceVariable);
    if (path.isEmpty())
        return;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qWarning("%s: cannot write %s", PanelTraceVariable, qPrintable(path));
        return;
    }
    panel->installEventFilter(new PanelTrace(panel, std::move(file)));
}
