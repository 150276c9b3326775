// Long work (a capture read block by block, a run exported) on a thread of its own behind a
// progress box the user can cancel, so that the window never holds while it goes on.
#pragma once

#include "storage/CaptureFile.h"

#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

constexpr const char* ProgressBoxName = "ProgressBox";
// Work that ends sooner shows no progress box at all.
constexpr int ProgressDelayMs = 400;
constexpr int ProgressSteps = 1000;

// The progress box labelled label, modal over owner, from 0 to ProgressSteps, hidden until
// shown or its minimum duration is over; Cancel says so and leaves it up.
std::unique_ptr<QProgressDialog> makeProgressBox(QWidget* owner, const QString& label);

// Runs work on a thread of its own and returns what it returned, once it has ended (false once
// cancelled, even when the work got to its end); an exception it throws is thrown again here.
// Meanwhile the event loop runs: timers, paints and the reader's hand-overs at once, the user's
// input once the progress box (labelled label, modal over owner) is up, which is after a
// moment. The progress work is handed records how far it is and says false once the user has
// cancelled or the program is asked to end; work then returns false at its next step. work
// must touch nothing the UI thread uses meanwhile.
bool withProgress(QWidget* owner, const QString& label,
                  const std::function<bool(const CaptureProgress&)>& work);

// For tests: how long the box waits before it shows (at once with 0), and a call on the work's
// thread at each step, before the step's progress is checked (a test holds the work there
// until its window has seen what it waits for). Empty or negative restores the default.
void setProgressDelayForTests(int ms);
void setProgressStepForTests(std::function<void()> step);
