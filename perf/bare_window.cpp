// The floor for Torvidane's window: a bare Qt 6 window with the same menu bar, a label and the
// main window's flags and size, and nothing else. scripts/perf-floor measures start to window
// mapped and resident memory of both.
//
// Given a serial device (bare_window DEVICE), it also shows every frame's status line in the
// label, read and decoded on its one thread with the plain framing rule: the floor that
// scripts/perf-live holds the window's streaming CPU against, what any Qt Widgets program pays
// to put 87 lines a second on the screen. With --fill (bare_window --fill DEVICE) each frame
// only fills the label's rectangle with another colour, drawing no text at all: the least a Qt
// Widgets window pays to change some of its pixels 87 times a second.
#include "core/Measurement.h"
#include "core/SensorFrame.h"
#include "core/StatusText.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSocketNotifier>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The label of --fill: paints a plain rectangle, red or blue by turns, instead of its text.
class FillLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void flip()
    {
        m_red = !m_red;
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), m_red ? Qt::red : Qt::blue);
    }

private:
    bool m_red = false;
};

// Cuts at CR; a chunk of exactly 11 bytes is a frame.
class LineFeed {
public:
    LineFeed(int fd, QLabel* label)
        : m_fd(fd), m_label(label), m_notifier(fd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { read(); });
    }

private:
    void read()
    {
        std::array<std::uint8_t, 4096> bytes;
        const ssize_t n = ::read(m_fd, bytes.data(), bytes.size());
        if (n <= 0) {
            m_notifier.setEnabled(false);
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (m_length < FrameSize)
                m_frame[m_length] = bytes[static_cast<std::size_t>(i)];
            ++m_length;
            if (bytes[static_cast<std::size_t>(i)] != FrameTerminator)
                continue;
            if (m_length == FrameSize) {
                if (const auto m = measure(parseFrame(m_frame), 12)) {
                    const auto line = formatStatusLine(*m).view();
                    if (auto* fill = dynamic_cast<FillLabel*>(m_label))
                        fill->flip();
                    else
                        m_label->setText(
                            QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
                }
            }
            m_length = 0;
        }
    }

    int m_fd;
    QLabel* m_label;
    QSocketNotifier m_notifier;
    std::array<std::uint8_t, FrameSize> m_frame{};
    std::size_t m_length = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Torvidane v1.0"));
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New"));
    file->addAction(QStringLiteral("&Save As..."));
    file->addAction(QStringLiteral("&Export ..."));
    window.menuBar()->addAction(QStringLiteral("&Config"));
    window.menuBar()->addAction(QStringLiteral("&Autor"));
    // The client area of the main window, with the label where the status panel is.
    auto* client = new QWidget;
    client->setFixedSize(737, 638);
    window.setCentralWidget(client);
    const bool fill = argc > 2 && std::strcmp(argv[1], "--fill") == 0;
    const char* device = argc > 1 ? argv[fill ? 2 : 1] : nullptr;
    QLabel* label = fill ? new FillLabel(QStringLiteral("NO CONNECTION"), client)
                         : new QLabel(QStringLiteral("NO CONNECTION"), client);
    label->setGeometry(0, 586, 737, 52);
    label->setAlignment(Qt::AlignCenter);

    std::unique_ptr<LineFeed> feed;
    if (device) {
        const int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios settings{};
        if (fd < 0 || ::tcgetattr(fd, &settings) != 0) {
            std::perror(device);
            return 1;
        }
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B9600);
        ::tcsetattr(fd, TCSANOW, &settings);
        QFont caption(QStringLiteral("Liberation Serif"));
        caption.setPixelSize(24);
        caption.setBold(true);
        caption.setItalic(true);
        label->setFont(caption);
        feed = std::make_unique<LineFeed>(fd, label);
    }
    window.show();
    return application.exec();
}
