// A bare Qt 6 Widgets window of the gadget's size, frameless, for comparing
// start-up times: nothing but QApplication, one widget and the event loop.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.resize(484, 124);
  window.show();
  return QApplication::exec();
}
