// The confirmation box over an owner on the display of the environment, for
// the dialog tests that look at it from the window system's side: prints
// the box's X window id once it is shown, then waits for an answer.

#include "dialogs/MessageBox.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("lumivex"));
  QWidget owner;
  owner.setGeometry(398, 338, 484, 124);
  owner.show();
  CMessageBox box(QStringLiteral("スリープしますよ？"), &owner);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!box.isVisible()) return;
    poll.stop();
    std::printf("0x%llx\n", static_cast<unsigned long long>(box.winId()));
    std::fflush(stdout);
  });
  poll.start(10);
  return box.DoModal() == CMessageBox::IDOK ? 0 : 1;
}
