// Every text fits its control: each control of each template laid out, by
// the real builder and the real style, in both languages and with each font
// the package may bring, and each text measured against the room its
// control gives it. The panel's gauges as well: a caption and the widest
// figure beside it must not overlap.

#include "dialogs/BatteryPage.h"
#include "dialogs/DialogBuilder.h"
#include "dialogs/MessageBox.h"
#include "monitor/LumivexDlg.h"
#include "monitor/TickValues.h"
#include "monitor/model/Peripherals.h"
#include "power/PowerDown.h"
#include "power/PowerPlans.h"
#include "resources/BatteryTemplate.h"
#include "resources/ConfirmTemplate.h"
#include "resources/DialogTemplates.h"
#include "resources/SettingsTemplates.h"
#include "resources/TestTemplate.h"
#include "support/InLanguage.h"
#include "support/MonitorHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using language::Language;

// A text, the room its control gives it and what it needs, in pixels.
struct Fit {
  std::string what;
  int room;
  int needed;
};

std::string Utf8(const QString& text) { return text.toStdString(); }

int Advance(const QFontMetrics& metrics, const QString& text) {
  QString shown = text;
  shown.remove(QLatin1Char('&'));
  return metrics.horizontalAdvance(shown);
}

// What the style leaves for the text of one control.
std::optional<Fit> FitOf(QWidget& control) {
  const QFontMetrics metrics(control.font());
  QStyle& style = *control.style();
  if (auto* box = qobject_cast<QCheckBox*>(&control)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect text = style.subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return Fit{Utf8(box->text()), text.width(), Advance(metrics, box->text())};
  }
  if (auto* button = qobject_cast<QPushButton*>(&control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    const QRect text = style.subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return Fit{Utf8(button->text()), text.width(), Advance(metrics, button->text())};
  }
  if (auto* label = qobject_cast<QLabel*>(&control)) {
    return Fit{Utf8(label->text()), label->contentsRect().width(), Advance(metrics, label->text())};
  }
  if (auto* group = qobject_cast<QGroupBox*>(&control)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title = style.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // The title starts where the style puts it and may run to the frame's end.
    return Fit{Utf8(group->title()), group->width() - title.left(), title.width()};
  }
  return std::nullopt;
}

// A font the dialogs may be shown in: one family, the others of the order
// left out, so that no glyph comes from another one.
struct FontChoice {
  const char* name;
  const char* family;
  bool cjk;  // has the Japanese glyphs
};

// fonts-noto-cjk, which the package recommends and the font order puts
// first; and the desktop's sans-serif face, which English is shown in where
// no Japanese font is installed.
constexpr FontChoice kRecommended{"Noto Sans CJK JP", "Noto Sans CJK JP", true};
constexpr FontChoice kNoCjk{"sans-serif without a Japanese font", "sans-serif", false};

QFont FontFor(const FontChoice& choice, int points, const QFont& desktop) {
  QFont font(desktop);
  font.setPointSize(points);
  // The test dialog keeps the desktop's face for Latin text.
  QStringList families{QString::fromLatin1(choice.family)};
  if (desktop.family() != QFont().family()) families.prepend(desktop.family());
  font.setFamilies(families);
  return font;
}

struct Layout {
  const char* name;
  const DialogTemplate* dialog;
  std::span<const ControlTemplate> controls;
};

const Layout kLayouts[] = {
    {"auto plan", &kAutoPlanTemplate, kAutoPlanControls}, {"auto plan 2", &kAutoPlan2Template, kAutoPlan2Controls},
    {"query", &kQueryTemplate, kQueryControls},           {"notify", &kNotifyTemplate, kNotifyControls},
    {"battery", &kBatteryTemplate, kBatteryControls},     {"test", &kTestTemplate, kTestControls},
};

bool Installed(const FontChoice& choice) {
  return !choice.cjk || QFontDatabase::hasFamily(QString::fromLatin1(choice.family));
}

// The texts of the templates that do not fit, laid out in `choice`.
std::vector<std::string> TemplateMisfits(const FontChoice& choice) {
  std::vector<std::string> misfits;
  for (const Layout& layout : kLayouts) {
    QWidget page;
    const bool desktopFace = std::string(layout.dialog->fontFamily) == "MS Shell Dlg";
    const QFont desktop = desktopFace ? TemplateFont(*layout.dialog) : QFont();
    page.setFont(FontFor(choice, layout.dialog->fontPoints, desktop));
    dialogs::CreateControls(page, layout.controls);
    for (QWidget* control : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const std::optional<Fit> fit = FitOf(*control);
      if (fit && fit->needed > fit->room) {
        misfits.push_back(std::string(layout.name) + ": \"" + fit->what + "\" needs " + std::to_string(fit->needed) +
                          " px of " + std::to_string(fit->room));
      }
    }
  }
  return misfits;
}

// An owner-drawn button centres its text in the face inside its one-pixel
// rim, and a press moves it one pixel on.
int OwnerDrawnRoom(int width) { return width - 3; }

// A gauge writes its caption and figure inside its rim, a tenth of the
// width in from either side.
int GaugeRoom(int width) {
  const int inner = width - 2;
  return inner - 2 * static_cast<int>(0.1 * inner);
}

std::vector<std::string> ConfirmMisfits(const FontChoice& choice) {
  const QFont font = FontFor(choice, kConfirmTemplate.fontPoints, QFont());
  const QFontMetrics metrics(font);
  std::vector<std::string> misfits;
  const auto check = [&](const PlacedControl& c, const QString& text) {
    const gdi::Rect r =
        DluToPixels(c.rect.x, c.rect.y, c.rect.width, c.rect.height, metrics.averageCharWidth(), metrics.height());
    if (Advance(metrics, text) > OwnerDrawnRoom(r.Width())) misfits.push_back("confirm: \"" + Utf8(text) + "\"");
  };
  const PlacedControl& ok = kConfirmControls[0];
  const PlacedControl& cancel = kConfirmControls[1];
  for (const PlacedControl& c : kConfirmControls) {
    check(c, QCoreApplication::translate(language::kContext, c.control.caption));
  }
  for (PowerDownAction action :
       {PowerDownAction::Sleep, PowerDownAction::Suspend, PowerDownAction::PowerOff, PowerDownAction::Reboot}) {
    check(ok, QCoreApplication::translate(language::kContext, RowOf(action).question));
  }
  check(cancel, QCoreApplication::translate(language::kContext, "やっぱりやめる"));
  return misfits;
}

// The widest figure a gauge shows beside its caption, and its value.
struct Figure {
  QString text;
  double value = 0.0;
};

Figure WidestFigure(const CButtonBar& gauge) {
  char text[64];
  if (gauge.m_textMode == kTextPercent) {
    std::snprintf(text, sizeof text, gauge.m_percentFormat.c_str(), 100.0);
    return {QString::fromLatin1(text) + QLatin1Char('%'), gauge.m_max};
  }
  if (gauge.m_textMode == kTextValueAndUnit) {
    // A discharge of tens of watts, in the widest digits.
    constexpr double kWidestRate = -88888.0;
    std::snprintf(text, sizeof text, gauge.m_valueFormat.c_str(), kWidestRate);
    return {QString::fromLatin1(text) + gauge.m_unit, kWidestRate};
  }
  return {};
}

std::vector<std::string> PanelMisfits(const FontChoice& choice) {
  testsupport::MonitorHarness harness;
  auto window = harness.Create();
  QFont font = window->font();
  font.setFamilies({QString::fromLatin1(choice.family)});
  window->setFont(font);
  std::vector<std::string> misfits;
  const auto check = [&](const QFont& shownIn, const QString& caption, const QString& figure, int room) {
    const QFontMetrics metrics(shownIn);
    const int needed = Advance(metrics, caption) + (figure.isEmpty() ? 0 : 1 + Advance(metrics, figure));
    if (needed > room) {
      misfits.push_back("panel: \"" + Utf8(caption) + "\" " + Utf8(figure) + " needs " + std::to_string(needed) +
                        " px of " + std::to_string(room));
    }
  };
  // A gauge with each caption it shows and its widest figure, in the font
  // it draws them in.
  const auto checkGauge = [&](CButtonBar& gauge, const QStringList& captions) {
    const int room = GaugeRoom(gauge.width());
    const Figure figure = WidestFigure(gauge);
    gauge.m_value = figure.value;
    for (const QString& caption : captions) {
      gauge.SetWindowText(caption);
      check(gauge.LabelFont(room), caption, figure.text, room);
    }
  };
  // The peripherals' gauges, with every kind's caption and a full battery.
  QStringList deviceCaptions;
  constexpr std::uint32_t kUPowerTypes = 32;
  for (std::uint32_t type = 0; type < kUPowerTypes; ++type) deviceCaptions << monitor::DeviceCaption(type);
  deviceCaptions.removeDuplicates();
  for (CButtonBar& gauge : window->DeviceGauges()) {
    const int room = GaugeRoom(gauge.width());
    gauge.m_value = 100.0;
    for (const QString& caption : deviceCaptions) {
      gauge.SetWindowText(caption);
      check(gauge.LabelFont(room), caption, gauge.FormatValue(), room);
    }
  }
  for (CButtonEx* button : window->findChildren<CButtonEx*>()) {
    auto* gauge = dynamic_cast<CButtonBar*>(button);
    if (std::any_of(window->DeviceGauges().begin(), window->DeviceGauges().end(),
                    [&](const CButtonBar& device) { return &device == gauge; }))
      continue;
    if (gauge == nullptr) {
      check(font, button->GetWindowText(), {}, OwnerDrawnRoom(button->width()));
      continue;
    }
    QStringList captions{gauge->GetWindowText()};
    // The rate gauge's caption follows the charge state.
    if (gauge == &window->RateGauge()) {
      for (std::uint32_t state : {0u, BATTERY_CHARGING, BATTERY_DISCHARGING}) {
        captions << monitor::ChargeStateOf(state).caption;
      }
    }
    checkGauge(*gauge, captions);
  }
  // The measurement buttons are captioned when the panel opens.
  window->OnBnClickedRest();
  for (CButtonBar& button : window->MesureButtons) checkGauge(button, {button.GetWindowText()});
  return misfits;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += "\n  " + line;
  return all;
}

struct Case {
  const char* name;
  Language language;
  FontChoice font;
};

const Case kCases[] = {
    {"Japanese, recommended font", Language::Japanese, kRecommended},
    {"English, recommended font", Language::English, kRecommended},
    {"English, no Japanese font", Language::English, kNoCjk},
};

TEST(LabelsFit, EveryTemplateTextFitsItsControl) {
  testsupport::Application();
  for (const Case& c : kCases) {
    ASSERT_TRUE(Installed(c.font)) << c.font.name << " is not installed (scripts/deps.sh installs it)";
    const testsupport::InLanguage shown(c.language);
    std::vector<std::string> misfits = TemplateMisfits(c.font);
    const std::vector<std::string> confirm = ConfirmMisfits(c.font);
    misfits.insert(misfits.end(), confirm.begin(), confirm.end());
    EXPECT_TRUE(misfits.empty()) << c.name << ":" << Joined(misfits);
  }
}

// The battery page's texts given at run time: the charge limit with its
// thresholds, each line under it, each item of the action list, and each
// message of a wrong value in the two lines it has.
std::vector<std::string> BatteryRunTimeMisfits(const FontChoice& choice) {
  std::vector<std::string> misfits;
  QWidget page;
  page.setFont(FontFor(choice, kBatteryTemplate.fontPoints, QFont()));
  dialogs::CreateControls(page, kBatteryControls);
  const auto fits = [&](QWidget* control, const QString& text) {
    if (auto* box = qobject_cast<QCheckBox*>(control)) box->setText(text);
    if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
    const std::optional<Fit> fit = FitOf(*control);
    if (fit && fit->needed > fit->room)
      misfits.push_back("battery: \"" + fit->what + "\" needs " + std::to_string(fit->needed) + " px of " +
                        std::to_string(fit->room));
  };
  fits(dialogs::FindControl(page, IDC_CHARGE_LIMIT),
       QCoreApplication::translate(language::kContext, "充電を上限で止める") + QStringLiteral(" (100–100 %)"));
  using dialogs::LimitNote;
  for (LimitNote note : {LimitNote::Unavailable, LimitNote::Switching, LimitNote::Refused, LimitNote::Failed})
    fits(dialogs::FindControl(page, IDC_CHARGE_LIMIT_STATE), dialogs::LimitNoteText(note));

  auto* list = dialogs::FindControlAs<QComboBox>(page, IDC_CRITICAL_ACTION);
  for (const char* item : {"なにもしない", "スリープ", "休止状態", "シャットダウン"}) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    const QString text = QCoreApplication::translate(language::kContext, item);
    if (Advance(QFontMetrics(list->font()), text) > field.width())
      misfits.push_back("battery: \"" + Utf8(text) + "\" in the action list");
  }

  // One wrong value of each kind, for each message.
  const dialogs::BatteryTexts right{"31", "365", "10", "5", "10", "60"};
  std::vector<dialogs::BatteryTexts> wrong(5, right);
  wrong[0].minuteDays = "0";
  wrong[1].hourDays = "1";
  wrong[2].lowPercent = "51";
  wrong[3].criticalPercent = "11";
  wrong[4].criticalSeconds = "1";
  auto* message = dialogs::FindControlAs<QLabel>(page, IDC_BATTERY_MESSAGE);
  message->setWordWrap(true);
  for (const dialogs::BatteryTexts& texts : wrong) {
    const QString text = dialogs::CheckBatteryTexts(texts, {}).message;
    message->setText(text);
    if (text.isEmpty() || message->heightForWidth(message->width()) > message->height())
      misfits.push_back("battery: \"" + Utf8(text) + "\" takes more than its two lines");
  }
  return misfits;
}

TEST(LabelsFit, TheBatteryPagesRunTimeTextsFit) {
  testsupport::Application();
  for (const Case& c : kCases) {
    const testsupport::InLanguage shown(c.language);
    const std::vector<std::string> misfits = BatteryRunTimeMisfits(c.font);
    EXPECT_TRUE(misfits.empty()) << c.name << ":" << Joined(misfits);
  }
}

TEST(LabelsFit, TheFaceThatFitsComesFirstAndSansSerifLast) {
  testsupport::Application();
  // The template's own face, then the recommended one, which the templates
  // then come out in.
  EXPECT_STREQ(kDialogFontFamilies[1], kRecommended.family);
  EXPECT_EQ(QFontInfo(TemplateFont(kAutoPlanTemplate)).family(), QString::fromLatin1(kRecommended.family));
  EXPECT_EQ(QFontInfo(TemplateFont(kMonitorTemplate)).family(), QString::fromLatin1(kRecommended.family));
  EXPECT_STREQ(kDialogFontFamilies.back(), kNoCjk.family);
  // Where no face of the order is installed, the texts are in sans-serif.
  QFont missing(QStringLiteral("No Such Face"), kMonitorTemplate.fontPoints);
  missing.setFamilies({QStringLiteral("No Such Face"), QString::fromLatin1(kDialogFontFamilies.back())});
  const QFont sansSerif(QString::fromLatin1(kNoCjk.family), kMonitorTemplate.fontPoints);
  EXPECT_EQ(QFontInfo(missing).family(), QFontInfo(sansSerif).family());
  EXPECT_NE(QFontInfo(missing).family(), QFontInfo(QFont(QStringLiteral("serif"))).family());
  // The test dialog keeps the desktop's face and takes its Japanese from the order.
  const QFont test = TemplateFont(kTestTemplate);
  EXPECT_EQ(test.families().front(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  EXPECT_EQ(test.families().at(1), QString::fromLatin1(kDialogFontFamilies[0]));
}

TEST(LabelsFit, ThePanelTakesTheFirstInstalledFaceAloneAndDrawsTheSame) {
  testsupport::Application();
  const QFont font = TemplateFont(kMonitorTemplate);
  const QFont first = WithFirstInstalledFace(font);
  EXPECT_EQ(first.families(), QStringList{QString::fromLatin1(kRecommended.family)});
  EXPECT_EQ(QFontInfo(first).family(), QFontInfo(font).family());
  EXPECT_EQ(first.pointSize(), font.pointSize());
  // With none of them installed, the toolkit's own choice stays.
  QFont missing(QStringLiteral("No Such Face"), kMonitorTemplate.fontPoints);
  missing.setFamilies({QStringLiteral("No Such Face"), QString::fromLatin1(kDialogFontFamilies.back())});
  EXPECT_EQ(WithFirstInstalledFace(missing).families(), missing.families());
}

// Every character of the texts in both languages, and the printable ASCII
// that figures and names are written in.
std::vector<char32_t> CharactersOfTheTexts() {
  QFile file(QString::fromStdString((testsupport::SourceDir() / "../translations/lumivex_en.ts").string()));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QString all;
  for (char c = ' '; c <= '~'; ++c) all += QLatin1Char(c);
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"source" || xml.name() == u"translation") all += xml.readElementText();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  std::vector<char32_t> characters;
  for (const char32_t c : all.toUcs4())
    if (c >= U' ' && std::find(characters.begin(), characters.end(), c) == characters.end()) characters.push_back(c);
  return characters;
}

TEST(LabelsFit, EveryJapaneseFaceOfThePanelDrawsEveryTextWithoutAFallback) {
  testsupport::Application();
  const std::vector<char32_t> characters = CharactersOfTheTexts();
  ASSERT_GT(characters.size(), 300u);
  int checked = 0;
  // The last of the order is the desktop's sans-serif, taken only without
  // any Japanese face.
  for (std::size_t i = 0; i + 1 < kDialogFontFamilies.size(); ++i) {
    const QString family = QString::fromLatin1(kDialogFontFamilies[i]);
    if (!QFontDatabase::hasFamily(family)) continue;
    QFont alone(family, kMonitorTemplate.fontPoints);
    alone.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetrics metrics(alone);
    std::string lacking;
    for (const char32_t c : characters)
      if (!metrics.inFontUcs4(c)) lacking += QString::fromUcs4(&c, 1).toStdString();
    EXPECT_TRUE(lacking.empty()) << kDialogFontFamilies[i] << " lacks: " << lacking;
    ++checked;
  }
  EXPECT_GE(checked, 1);
}

TEST(LabelsFit, PanelCaptionsAndFiguresNeverOverlap) {
  testsupport::Application();
  const Case cases[] = {
      kCases[0],
      kCases[1],
      {"Japanese, no Japanese font: the Latin captions", Language::Japanese, kNoCjk},
      kCases[2],
  };
  for (const Case& c : cases) {
    const testsupport::InLanguage shown(c.language);
    const std::vector<std::string> misfits = PanelMisfits(c.font);
    EXPECT_TRUE(misfits.empty()) << c.name << ":" << Joined(misfits);
  }
}

}  // namespace
