#pragma once
// Driving modal dialogs from a test: the dialog's exec() runs its own loop,
// so the test acts from a timer once the dialog is the active modal widget.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace dialogtest {

// Calls `action` with the dialog once a modal widget of type Dialog is the
// active one. Should the action leave it open (a failed expectation), the
// dialog is rejected after `deadlineMs` so that the test ends.
template <class Dialog>
void WhenModal(std::function<void(Dialog&)> action, int deadlineMs = 20000) {
  auto* poll = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, clock, action, deadlineMs] {
    auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      if (clock->elapsed() > deadlineMs) {
        ADD_FAILURE() << "no modal dialog of the expected type";
        poll->deleteLater();
        poll->stop();
      }
      return;
    }
    poll->stop();
    poll->deleteLater();
    QPointer<Dialog> guard(dialog);
    action(*dialog);
    if (guard.isNull() || !guard->isVisible()) return;
    QTimer::singleShot(deadlineMs, guard.data(), [guard] {
      if (guard.isNull() || !guard->isVisible()) return;
      ADD_FAILURE() << "the dialog was left open";
      if (auto* d = qobject_cast<QDialog*>(guard.data())) d->reject();
    });
  });
  poll->start();
}

// Clicks where a user would: a check box on its box and text, which need
// not reach the middle of a wide control; anything else in its middle.
inline QPoint ClickPoint(QWidget& widget) {
  auto* box = qobject_cast<QCheckBox*>(&widget);
  if (box == nullptr) return widget.rect().center();
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  return box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box).center();
}

inline void Click(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, ClickPoint(*widget));
}

// The button of a button box with this text.
inline QPushButton* ButtonWithText(const QWidget& dialog, const QString& text) {
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

inline void ClickTab(QTabWidget* tabs, int index) {
  ASSERT_NE(tabs, nullptr);
  QTabBar* bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Chooses a list's item with the keyboard: Home, then Down `row` times.
inline void ChooseRow(QComboBox* list, int row) {
  ASSERT_NE(list, nullptr);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < row; ++i) QTest::keyClick(list, Qt::Key_Down);
}

// "SECTION/Key" -> value of every line of the file.
inline std::map<std::string, std::string> IniValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  std::string section;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[') {
      section = line.substr(1, line.find(']') - 1);
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
      values[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return values;
}

}  // namespace dialogtest
