#include "dialogs/TestDlg.h"

void RunTestDialog(QWidget* /*owner*/) {}
