// Painting on an image from one of Qt's pool threads, the caller waiting. On the UI thread Qt's
// raster engine hands every batch of spans of a large antialiased shape to the global pool and
// waits for it, several thread wake-ups per line drawn; on a pool thread it fills them in place,
// to the same pixels.
#pragma once

#include <QImage>

#include <functional>

class QPainter;

// Runs draw on a painter over image on a pool thread and returns when it is done; on the calling
// thread when no pool thread is free. draw must touch no widget and no font.
void paintOnPoolThread(QImage& image, const std::function<void(QPainter&)>& draw);
