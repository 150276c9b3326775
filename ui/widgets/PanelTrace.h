// Opt-in timing of the status panel, for scripts/perf-live: when the environment variable
// TORVIDANE_PANEL_TRACE names a file, every paint of the panel appends one line to it, the
// steady-clock time in nanoseconds at which the paint ended and the caption it painted.
// Without the variable nothing is installed and the panel behaves exactly as always.
#pragma once

class StatusPanel;

constexpr const char* PanelTraceVariable = "TORVIDANE_PANEL_TRACE";

void tracePanelIfAsked(StatusPanel* panel);
