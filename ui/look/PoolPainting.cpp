#include "ui/look/PoolPainting.h"

#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

void paintOnPoolThread(QImage& image, const std::function<void(QPainter&)>& draw)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore done;
    const auto paint = [&] {
        {
            QPainter painter(&image);
            draw(painter);
        }
        done.release();
    };
    // A pool busy with other work would keep the window waiting: then it is drawn here.
    if (pool->contains(QThread::currentThread()) || !pool->tryStart(paint))
        paint();
    done.acquire();
}
