/*
 * Builds page controls lazily and takes their values in two passes. Showing a tab runs OnTabShown
 * and the page's Create; accept first asks the created pages whether their values may be taken,
 * then lets them copy. A page's index in m_pages must equal its tab index, since one is used for
 * the other.
 */
#include "dialogs/PropertySheet.h"

#include "dialogs/DialogBuilder.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertyPage::CPropertyPage(const DialogTemplate& dialog, std::span<const ControlTemplate> controls)
    : m_template(dialog), m_controls(controls) {
  // The font comes first: the size is worked out from its metrics.
  setFont(TemplateFont(m_template));
  setFixedSize(dialogs::DialogUnitsToPixels(QFontMetrics(font()), m_template));
}

void CPropertyPage::Create() {
  if (m_created) return;
  m_created = true;
  dialogs::CreateControls(*this, m_controls);
  DoDataExchange();
  OnInitDialog();
}

QWidget* CPropertyPage::Control(int id) const { return dialogs::FindControl(*this, id); }

CPropertySheet::CPropertySheet(const QString& caption, QWidget* owner)
    : QDialog(owner), m_tabs(new QTabWidget(this)), m_buttons(new QDialogButtonBox(this)) {
  setWindowTitle(caption);
  setModal(true);
  m_buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  m_buttons->addButton(QCoreApplication::translate("Lumivex", "キャンセル"), QDialogButtonBox::RejectRole);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_tabs, &QTabWidget::currentChanged, this, &CPropertySheet::OnTabShown);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(m_buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  // Pushed before addTab: the first tab added becomes current at once, and the signal leads to
  // OnTabShown, which looks the page up here.
  m_pages.push_back(page);
  if (m_pages.size() == 1) setFont(page->font());
  m_tabs->addTab(page, page->Caption());
}

int CPropertySheet::DoModal() {
  if (!m_pages.empty()) {
    m_tabs->setCurrentIndex(0);
    // Called directly because setCurrentIndex emits nothing when tab 0 is already current; Create
    // ignores a repeat.
    OnTabShown(0);
  }
  return exec();
}

void CPropertySheet::OnTabShown(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < m_pages.size()) m_pages[index]->Create();
}

void CPropertySheet::accept() {
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    if (!m_pages[i]->IsCreated() || m_pages[i]->OnKillActive()) continue;
    m_tabs->setCurrentIndex(static_cast<int>(i));
    // Asked again now that it shows, for it to point at what is wrong.
    m_pages[i]->OnKillActive();
    return;
  }
  // Reached only when no created page refused, so a refusal leaves nothing half copied.
  for (CPropertyPage* page : m_pages) {
    if (page->IsCreated()) page->OnOK();
  }
  QDialog::accept();
}
