#pragma once
// lumivex --battery-report: the report from the history file, with no
// window and no bus, while a gadget may be running and writing it.

#include "app/CommandLine.h"

// The exit status: 0, or 1 with one line on standard error when there is
// no history yet, it cannot or may not be read, or the page cannot be
// written.
int RunBatteryReport(int argc, char** argv, const StartRequest& request);

// lumivex --metrics: the figures for Prometheus from the history file, read
// as the report reads it, to standard output or a file replaced atomically
// (never through a symbolic link); the same exit status and lines.
int RunMetrics(const StartRequest& request);
