#pragma once
// A modal property sheet of tabbed pages with only OK and Cancel. A page's
// controls are created the first time its tab is shown; on OK every page
// created by then copies its values back, the others copy nothing. A page
// may refuse its values first (OnKillActive): the sheet then shows it and
// stays open.

#include "resources/DialogTemplates.h"

#include <QCoreApplication>
#include <QDialog>
#include <QWidget>

#include <span>
#include <vector>

class QDialogButtonBox;
class QTabWidget;

class CPropertyPage : public QWidget {
 public:
  CPropertyPage(const DialogTemplate& dialog, std::span<const ControlTemplate> controls);

  QString Caption() const {
    return QCoreApplication::translate("Lumivex", m_template.caption, m_template.captionDisambiguation);
  }
  // Creates the controls once: DoDataExchange, then OnInitDialog.
  void Create();
  bool IsCreated() const { return m_created; }

  // Whether the page's values may be taken: a page that says no is shown,
  // and the sheet stays open. Asked of every page created, before any OnOK.
  virtual bool OnKillActive() { return true; }
  virtual void OnOK() {}

 protected:
  virtual void DoDataExchange() = 0;
  virtual bool OnInitDialog() { return true; }

  // Binds `member` to the control created for `id`.
  template <class Widget>
  void DDX_Control(int id, Widget*& member);
  QWidget* Control(int id) const;

 private:
  const DialogTemplate& m_template;
  std::span<const ControlTemplate> m_controls;
  bool m_created = false;
};

template <class Widget>
void CPropertyPage::DDX_Control(int id, Widget*& member) {
  member = dynamic_cast<Widget*>(Control(id));
}

class CPropertySheet : public QDialog {
 public:
  CPropertySheet(const QString& caption, QWidget* owner);

  // Takes the page (it goes with the sheet); add them in tab order before
  // DoModal.
  void AddPage(CPropertyPage* page);
  // QDialog::Accepted or QDialog::Rejected. The first page is selected.
  int DoModal();

  QTabWidget* Tabs() const { return m_tabs; }

  void accept() override;

 private:
  void OnTabShown(int index);

  QTabWidget* m_tabs;
  QDialogButtonBox* m_buttons;
  std::vector<CPropertyPage*> m_pages;
};
