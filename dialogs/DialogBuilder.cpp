/*
 * Turns a table of control descriptions into live Qt widgets on a parent window. Each widget is
 * made by kind, tagged with its template id in a dynamic property, placed by the parent's font and
 * shown. FindControl later searches for that tag, so callers need no pointers of their own. The
 * parent must have its final font before the controls are created, since sizes are computed once.
 */
#include "dialogs/DialogBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

namespace dialogs {
namespace {

constexpr char kControlIdProperty[] = "lumivexControlId";

// The parent owns the returned widget. The result is never null: List and unknown kinds give a
// plain QWidget, which still gets its id and place.
QWidget* NewControl(QWidget& parent, const ControlTemplate& t, const std::function<void(int)>& command) {
  const QString caption = QCoreApplication::translate("Lumivex", t.caption);
  switch (t.kind) {
    case ControlKind::CheckBox: return new QCheckBox(caption, &parent);
    case ControlKind::DropList: {
      auto* list = new QComboBox(&parent);
      list->setEditable(false);
      list->setInsertPolicy(QComboBox::InsertAtBottom);
      return list;
    }
    case ControlKind::GroupBox: return new QGroupBox(caption, &parent);
    case ControlKind::Label:
    case ControlKind::RightLabel:
    case ControlKind::CentredLabel: {
      auto* label = new QLabel(caption, &parent);
      const Qt::Alignment vertical = t.kind == ControlKind::CentredLabel ? Qt::AlignVCenter : Qt::AlignTop;
      // CentredLabel is centred only vertically; its text stays on the left.
      label->setAlignment((t.kind == ControlKind::RightLabel ? Qt::AlignRight : Qt::AlignLeft) | vertical);
      return label;
    }
    case ControlKind::Edit: return new QLineEdit(&parent);
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
    case ControlKind::Button:
    case ControlKind::BarButton: {
      auto* button = new QPushButton(caption, &parent);
      button->setDefault(t.kind == ControlKind::DefaultButton);
      if (command) {
        // The handler holds copies of the id and the command, since a click may come long after
        // the template and the argument are gone. With parent as context, the connection ends when
        // parent does.
        const int id = t.id;
        QObject::connect(button, &QPushButton::clicked, &parent, [command, id] { command(id); });
      }
      return button;
    }
    case ControlKind::List: break;
  }
  return new QWidget(&parent);
}

}  // namespace

// Integer division truncates, and position and size are rounded separately. With an average width
// of 7, x 1 and width 1 each become 1 pixel, though 2 units together make 3.
QRect DialogUnitsToPixels(const QFontMetrics& metrics, int x, int y, int width, int height) {
  const int cx = metrics.averageCharWidth();
  const int cy = metrics.height();
  return QRect(x * cx / 4, y * cy / 8, width * cx / 4, height * cy / 8);
}

QSize DialogUnitsToPixels(const QFontMetrics& metrics, const DialogTemplate& dialog) {
  return DialogUnitsToPixels(metrics, 0, 0, dialog.widthDlu, dialog.heightDlu).size();
}

void CreateControls(QWidget& parent, std::span<const ControlTemplate> controls,
                    const std::function<void(int)>& command) {
  const QFontMetrics metrics(parent.font());
  for (const ControlTemplate& t : controls) {
    // Creation follows the template's order, which Qt also uses as the default tab order.
    QWidget* control = NewControl(parent, t, command);
    control->setProperty(kControlIdProperty, t.id);
    QRect area = DialogUnitsToPixels(metrics, t.x, t.y, t.width, t.height);
    // A drop-down list's template height includes the open list; closed, it
    // is as high as its font needs.
    if (t.kind == ControlKind::DropList) area.setHeight(control->sizeHint().height());
    control->setGeometry(area);
    // A page created when its tab is first shown is visible already.
    control->show();
  }
}

QWidget* FindControl(const QWidget& parent, int id) {
  // Controls without an id may share this value, so a search for it finds nothing rather than the
  // first of them.
  if (id == kNoControlId) return nullptr;
  for (QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QVariant value = child->property(kControlIdProperty);
    // A child without the tag gives an invalid value whose toInt is 0, and would otherwise pass
    // for control 0.
    if (value.isValid() && value.toInt() == id) return child;
  }
  return nullptr;
}

}  // namespace dialogs
