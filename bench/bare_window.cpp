// The floor for Torvidane's start-up and memory: a bare Qt 6 window with a menu bar and a label,
// the main window's flags and size, and nothing else. scripts/floor-bench measures how long both
// take from start to the window mapped, and their resident memory.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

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
    auto* label = new QLabel(QStringLiteral("NO CONNECTION"));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(737, 638);
    window.setCentralWidget(label);
    window.show();
    return application.exec();
}
