// A file dropped on a window (from Explorer or a file manager): one local file is taken and
// handed on to what opens it; anything else is refused as the drag goes over.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

class FileDrop : public QObject {
public:
    // Makes window accept drops; open gets the dropped file's path.
    FileDrop(QWidget* window, std::function<void(const QString&)> open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> m_open;
};

// The one local file data carries; empty for none, more than one, or what is not a file.
QString droppedFile(const QMimeData* data);
