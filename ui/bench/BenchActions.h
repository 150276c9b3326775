// The main window's actions that the bench view carries: the very objects of its menu, so that
// their keys, texts and enabling are defined once, there, and work with the bench view focused.
#pragma once

#include <QAction>
#include <QList>

struct BenchActions {
    QAction* newRun = nullptr;         // also a button
    QAction* record = nullptr;         // a button while nothing is recorded
    QAction* stopRecording = nullptr;  // the same button while recording
    QList<QAction*> keysOnly;          // Save As, Export, Open capture, Quit

    QList<QAction*> all() const
    {
        QList<QAction*> actions = keysOnly;
        for (QAction* action : {newRun, record, stopRecording}) {
            if (action)
                actions.prepend(action);
        }
        return actions;
    }
};
