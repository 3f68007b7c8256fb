#pragma once
// The diagnostic test dialog: the active plan, direct plan switching and a
// counter reader.

class QWidget;

// Runs the test dialog modally over `owner`.
void RunTestDialog(QWidget* owner);
