// The failure messages a writer reported, collected from whatever thread reports them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

struct Failures {
    std::mutex lock;
    QStringList messages;
    // What the writer under test is given to report through.
    std::function<void(const QString&)> sink()
    {
        return [this](const QString& message) {
            const std::lock_guard hold(lock);
            messages << message;
        };
    }
    QStringList taken()
    {
        const std::lock_guard hold(lock);
        return messages;
    }
};
