// Prints what every control of the monitor window holds and shows, scenario
// by scenario and tick by tick, on the offscreen platform over fixtures: a
// battery and the mains in a power_supply tree of its own, /proc files, two
// peripherals, a power profile, a tray that records, a settable clock. Two
// builds of the window that print the same text behave the same to the
// user. It reaches the window only through OnCommand, OnTimer and what Qt
// tells of the window's children, so that it builds against any tree whose
// window keeps those.
//
//   lumivex_panel_state [--english] > state.txt

#include "language/Language.h"
#include "monitor/LumivexDlg.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/dbus/Logind.h"
#include "platform/dbus/NotificationSlots.h"
#include "platform/dbus/PowerSchemes.h"
#include "platform/dbus/UPowerDevices.h"
#include "platform/desktop/NotificationArea.h"
#include "platform/desktop/Screen.h"
#include "platform/proc/MemoryStatus.h"
#include "platform/proc/PerformanceCounters.h"
#include "platform/sysfs/BatteryClass.h"
#include "resources/ResourceIds.h"

#include <QAccessible>
#include <QApplication>
#include <QCryptographicHash>
#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStartSecond = 1'800'000'000;  // 2027-01-15 08:00:00 UTC
// Unrelated to the wall clock's start, as a monotonic clock counts from an arbitrary point;
// Rig::Nanoseconds turns it into 5,000,000,000,000 ns for the readers.
constexpr std::int64_t kStartMonotonicMs = 5'000'000;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

// ---- the fixtures -------------------------------------------------------

void WriteFile(const fs::path& path, const std::string& text) {
  // Does nothing when the folder exists, so the same call serves the first write and each later
  // rewrite.
  fs::create_directories(path.parent_path());
  // Truncating matters when the text gets shorter: "Charging" over "Discharging" must leave no
  // tail of the old word. The stream closes on return, so a reader called afterwards finds the
  // whole text.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A folder of the system's temporary folder, removed with all in it.
class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would land in the root. The string is
    // not const because mkdtemp writes the name it chose over the six X's in place.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lumivex-panel-state-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("lumivex_panel_state: mkdtemp");
      std::exit(1);
    }
    m_path = pattern;
  }
  ~Folder() {
    // The overload with an error code does not throw for a file that cannot be removed, which a
    // destructor must not do.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  // One object owns the folder: a copy's destructor would remove it while the other still used it.
  // This also keeps Rig from being copied, whose lambdas hold its own address.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

// The part of the battery that scenarios vary; Tree::Battery writes the remaining attributes with
// fixed values.
struct BatteryFacts {
  const char* status;
  long long energyNow;  // µWh
  long long powerNow;   // µW
  bool mains;
};

// busy and idle are increments that Tree::Processor adds to its running totals, while availableKb
// is the absolute figure to write.
struct ProcessorFacts {
  unsigned long long busy;  // jiffies since the last tick
  unsigned long long idle;
  unsigned long long availableKb;
};

// Writes the files that the battery, counter and memory readers of Rig are pointed at. Only the
// processor totals are kept in memory; everything else lives in the files alone.
class Tree {
 public:
  // Both sets of files are written at once, so they exist before Rig builds the readers over them.
  // The zero increments leave the processor totals at their starting 100 and 800.
  explicit Tree(const fs::path& root) : m_root(root) {
    Battery({"Discharging", 37'620'000, 8'514'000, false});
    Processor({0, 0, 4'000'000});
  }

  // Rewrites every attribute, so nothing from an earlier call survives. The capacity is a whole
  // percentage of energy_full, rounded down: 37,620,000 * 100 / 50,160,000 is exactly 75, and
  // 37,617,467, one second of discharge later, already gives 74.
  void Battery(const BatteryFacts& facts) const {
    const fs::path bat = m_root / "power_supply" / "BAT0";
    const std::pair<const char*, std::string> attributes[] = {
        {"type", "Battery"},
        {"present", "1"},
        {"status", facts.status},
        {"capacity_level", "Normal"},
        {"energy_full_design", "57020000"},
        {"energy_full", "50160000"},
        {"energy_now", std::to_string(facts.energyNow)},
        {"power_now", std::to_string(facts.powerNow)},
        {"voltage_now", "11926000"},
        {"voltage_min_design", "11400000"},
        {"capacity", std::to_string(facts.energyNow * 100 / 50'160'000)},
        {"cycle_count", "212"},
        {"manufacturer", "SANYO"},
        {"model_name", "45N1001"},
        {"serial_number", "12345"},
    };
    for (const auto& [name, value] : attributes) WriteFile(bat / name, value + "\n");
    const fs::path ac = m_root / "power_supply" / "AC";
    WriteFile(ac / "type", "Mains\n");
    WriteFile(ac / "online", facts.mains ? "1\n" : "0\n");
  }

  // The counters in /proc/stat only grow, and a load is the difference between two readings, so
  // the increments are summed here. From 100 and 800, a call with busy 37 and idle 63 writes 137
  // and 863: 37 of 100 new jiffies were busy. The constant 100 in the third field adds nothing to
  // a difference. Without a call the totals stand still.
  void Processor(const ProcessorFacts& facts) {
    m_busy += facts.busy;
    m_idle += facts.idle;
    const std::string line = std::to_string(m_busy) + " 0 100 " + std::to_string(m_idle) + " 0 0 0 0 0 0\n";
    // The total line and the single processor's line carry the same numbers, as on a machine with
    // one core.
    WriteFile(m_root / "proc" / "stat", "cpu  " + line + "cpu0 " + line);
    WriteFile(m_root / "proc" / "meminfo",
              "MemTotal:        8000000 kB\nMemFree:         1000000 kB\nMemAvailable:    " +
                  std::to_string(facts.availableKb) + " kB\n");
  }

 private:
  fs::path m_root;
  unsigned long long m_busy = 100;
  unsigned long long m_idle = 800;
};

// ---- the services -------------------------------------------------------

class FixedSchemes final : public platform::PowerSchemes {
 public:
  // Gives back whatever SetActiveScheme last stored, so a plan chosen in the window reads back as
  // chosen within the same scenario.
  bool GetActiveScheme(GUID& scheme) override {
    scheme = m_active;
    return true;
  }
  bool SetActiveScheme(const GUID& scheme) override {
    m_active = scheme;
    return true;
  }

 private:
  GUID m_active = GUID_TYPICAL_POWER_SAVINGS;
};

class FixedDevices final : public platform::PowerDevices {
 public:
  // Returns a copy, so a list fetched earlier does not change when a scenario edits the devices;
  // the next call shows the edit.
  std::vector<platform::UPowerDevice> Devices() override { return devices; }
  // Changing addresses these by position, the mouse at 0 and the headset at 1, so keep the order
  // when adding a device.
  std::vector<platform::UPowerDevice> devices{
      {QStringLiteral("/org/freedesktop/UPower/devices/mouse_dev_1"), platform::kUPowerMouse, QStringLiteral("Mouse"),
       45.0, platform::kUPowerDischarging, true, false},
      {QStringLiteral("/org/freedesktop/UPower/devices/headset_dev_2"), platform::kUPowerHeadset,
       QStringLiteral("Headset"), 12.0, platform::kUPowerDischarging, true, false},
  };
};

// No logind: nothing is held, no sleep is told, every request fails.
class NoLogind final : public platform::PowerState {
 public:
  void Request(platform::PowerRequest, QObject* context, Answer answered) override {
    // The answer is queued and never given inside Request, so the caller has returned before it
    // hears of the failure. Settle delivers it, and Qt drops it if the context is destroyed first.
    QMetaObject::invokeMethod(
        context, [answered] { answered(platform::RequestOutcome::Failed); }, Qt::QueuedConnection);
  }
  void AfterWake(QObject*, std::function<void()>) override {}
  void HoldSleepDelay(const QString&) override {}
  void WatchSleeps(QObject*, SleepWatch) override {}
};

// Keeps two kinds of record: the texts and the icon hold just the latest value, while log and
// balloons grow through the whole scenario.
class RecordingTray final : public platform::NotificationArea {
 public:
  // The flags say which fields of a Modify carry something; a field without its flag keeps the
  // value recorded before.
  bool NotifyIcon(platform::NotifyMessage message, const platform::NotifyIconData& data) override {
    switch (message) {
      case platform::NotifyMessage::Add: log.push_back("add"); break;
      case platform::NotifyMessage::Delete: log.push_back("delete"); break;
      case platform::NotifyMessage::Modify:
        if (data.uFlags & platform::NIF_TIP) tip = data.szTip;
        if (data.uFlags & platform::NIF_TIP_DESCRIPTION) description = data.szTipDescription;
        if (data.uFlags & platform::NIF_TIP_LINE) line = data.szTipLine;
        if (data.uFlags & platform::NIF_ICON) {
          // Counts each icon sent, even one with the same picture, so needless updates show up
          // although the hash stays the same.
          ++iconChanges;
          icon = ImageHash(data.hIcon.pixmap(16, 16).toImage());
        }
        if (data.uFlags & platform::NIF_INFO)
          balloons.push_back(data.szInfoTitle + QStringLiteral(" | ") + data.szInfo +
                             QStringLiteral(" | flags %1").arg(data.dwInfoFlags));
        break;
    }
    return true;
  }
  std::uint32_t LastError() const override { return 0; }
  void SetSink(platform::NotifyIconSink*) override {}

  // Identifies a picture by its pixels and its size. The size is needed because the hash sees only
  // a run of bytes: a 4x2 and a 2x4 picture of one colour would otherwise look the same. A null
  // picture gives the hash of no data and 0x0.
  static std::string ImageHash(const QImage& picture) {
    // One common format first, so that the same colours held in another pixel layout hash alike,
    // and each pixel takes the 4 bytes counted below.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y) {
      hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                  static_cast<qsizetype>(image.width()) * 4));
    }
    return hash.result().toHex().toStdString() + " " + std::to_string(image.width()) + "x" +
           std::to_string(image.height());
  }

  std::vector<std::string> log;
  QString tip;
  QString description;
  QString line;
  int iconChanges = 0;
  std::string icon;
  std::vector<QString> balloons;
};

// The alerts' own notifications, as "slot | title | text | urgency" (and
// " | action LABEL" where one offers an action) and "slot | closed".
class RecordingAlerts final : public platform::NotificationSlots {
 public:
  // Entries are only ever appended, a close among them, so the list also keeps the order in which
  // notifications came and went.
  void Show(int slot, const QString& title, const QString& text, platform::DesktopNotifications::Urgency urgency,
            const platform::NotificationAction& action) override {
    QString line =
        QStringLiteral("%1 | %2 | %3 | urgency %4").arg(slot).arg(title, text).arg(static_cast<int>(urgency));
    if (!action.label.isEmpty()) line += QStringLiteral(" | action ") + action.label;
    shown.push_back(line);
  }
  void Close(int slot) override { shown.push_back(QStringLiteral("%1 | closed").arg(slot)); }
  std::vector<QString> shown;
};

// Every service the window asks for, over the fixtures of one folder.
class Rig {
 public:
  // Members are built in the order of their declaration, not of this list: the folder, then the
  // tree that fills it, then the clocks, then the readers that use both. Moving folder, tree or
  // the clocks below the readers would hand them things that do not exist yet.
  Rig()
      : tree(folder.Path()),
        m_process((folder.Path() / "lumivex").string()),
        m_screen(kScreenWidth, kScreenHeight),
        m_battery((folder.Path() / "power_supply").string(), [this] { return Nanoseconds(); }),
        m_counters(folder.Path() / "proc", [this] { return Nanoseconds(); }),
        m_memory(folder.Path() / "proc") {}

  // One second on, on both clocks, as between two ticks.
  void Advance() {
    // The two clocks must move together, or the time of day and the measured intervals would drift
    // apart.
    wall.Advance(1);
    monotonic.AdvanceMilliseconds(1000);
  }

  Folder folder;
  Tree tree;
  RecordingTray tray;
  RecordingAlerts alerts;
  FixedDevices devices;
  platform::SettableClock wall{kStartSecond};
  platform::SettableMonotonicClock monotonic{kStartMonotonicMs};

 private:
  // The readers take nanoseconds, so one Advance moves this by 1,000,000,000.
  std::int64_t Nanoseconds() const { return monotonic.NowMilliseconds() * 1'000'000; }

  platform::FixedProcess m_process;
  platform::FixedScreen m_screen;
  platform::SysfsBatteryClass m_battery;
  platform::ProcPerformanceCounters m_counters;
  platform::ProcMemoryStatus m_memory;
  FixedSchemes m_schemes;
  NoLogind m_logind;
  // These refer to the objects above and are therefore declared last: destruction runs backwards,
  // so each registration ends before its service does, and the folder goes last of all.
  platform::ScopedService<platform::Process> m_processService{m_process};
  platform::ScopedService<platform::Screen> m_screenService{m_screen};
  platform::ScopedService<platform::BatteryClass> m_batteryService{m_battery};
  platform::ScopedService<platform::PerformanceCounters> m_counterService{m_counters};
  platform::ScopedService<platform::MemoryStatus> m_memoryService{m_memory};
  platform::ScopedService<platform::NotificationArea> m_trayService{tray};
  platform::ScopedService<platform::NotificationSlots> m_alertsService{alerts};
  platform::ScopedService<platform::PowerSchemes> m_schemeService{m_schemes};
  platform::ScopedService<platform::PowerDevices> m_deviceService{devices};
  platform::ScopedService<platform::PowerState> m_logindService{m_logind};
  platform::ScopedService<platform::Clock> m_wallService{wall};
  platform::ScopedService<platform::MonotonicClock> m_monotonicService{monotonic};
};

// ---- the dump -----------------------------------------------------------

std::string Quoted(const QString& text) {
  // The backslash must be escaped first; done later, it would double the backslashes that the
  // other replacements put in. With line breaks escaped too, a value always stays on one line of
  // the output.
  QString escaped = text;
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  escaped.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
  escaped.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
  std::string quoted(1, '"');
  quoted += escaped.toStdString();
  quoted += '"';
  return quoted;
}

std::string Quoted(const std::string& text) { return Quoted(QString::fromStdString(text)); }

std::string Colour(gdi::COLORREF colour) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(colour));
  return text;
}

std::string Number(double value) {
  char text[40];
  // Seventeen significant digits tell any two different doubles apart, so even a change in the
  // last bit shows: 0.1 prints as 0.10000000000000001. The decimal point depends on LC_NUMERIC,
  // which main sets.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string RectText(const QRect& r) {
  char text[64];
  // Four numbers of at most 11 characters, three separators and the final zero make 48, which
  // fits.
  std::snprintf(text, sizeof text, "%d,%d %dx%d", r.x(), r.y(), r.width(), r.height());
  return text;
}

void Line(int indent, const std::string& key, const std::string& value) {
  // The star takes the indent as the width of an empty string, so 0 prints no spaces.
  std::printf("%*s%s %s\n", indent, "", key.c_str(), value.c_str());
}

std::string Flag(bool on) { return on ? "1" : "0"; }

// The parts with the separator between them.
std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string joined;
  for (const std::string& part : parts) {
    // The address test covers an empty first part, after which joined is still empty: "" and "a"
    // must give "|a" with a "|" between them, not "a", or the columns would shift.
    if (!joined.empty() || &part != &parts.front()) joined += separator;
    joined += part;
  }
  return joined;
}

// Places in the window's coordinates.
void DumpWidget(int indent, QWidget& w, QWidget& window) {
  Line(indent, "geometry", RectText(QRect(w.mapTo(&window, QPoint(0, 0)), w.size())));
  // isVisible needs every parent shown as well, while isVisibleTo tells whether the widget would
  // show once the window does. Together they tell a control hidden by itself from one inside a
  // hidden window.
  Line(indent, "visible", Flag(w.isVisible()) + " (to the window " + Flag(w.isVisibleTo(&window)) + ")");
  Line(indent, "enabled", Flag(w.isEnabled()));
  Line(indent, "font", Quoted(w.font().toString()));
  Line(indent, "tooltip", Quoted(w.toolTip()));
  // The two properties are what was set on the widget; the accessible lines below are what Qt
  // answers to a screen reader, which may be drawn from elsewhere, such as a button's text.
  Line(indent, "accessible-name-property", Quoted(w.accessibleName()));
  Line(indent, "accessible-description-property", Quoted(w.accessibleDescription()));
  // Null when Qt has no interface for the widget, and the four lines are then left out. Qt owns
  // the interface, so it is not deleted here.
  if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&w)) {
    Line(indent, "accessible-role", std::to_string(static_cast<int>(a->role())));
    Line(indent, "accessible-name", Quoted(a->text(QAccessible::Name)));
    Line(indent, "accessible-description", Quoted(a->text(QAccessible::Description)));
    Line(indent, "accessible-value", Quoted(a->text(QAccessible::Value)));
  }
  // Renders the widget anew, which also catches differences in painting that none of the printed
  // values show.
  Line(indent, "pixels", RecordingTray::ImageHash(w.grab().toImage()));
}

void DumpButton(int indent, CButtonEx& b) {
  Line(indent, "text", Quoted(b.GetWindowText()));
  Line(indent, "m_faceColor", Colour(b.m_faceColor));
  Line(indent, "m_textColor", Colour(b.m_textColor));
  Line(indent, "m_borderStyle", std::to_string(b.m_borderStyle));
  Line(indent, "m_passive", Flag(b.m_passive));
  Line(indent, "pushed",
       Flag(b.IsPushed()) + " down " + Flag(b.isDown()) + " checkable " + Flag(b.isCheckable()) + " checked " +
           Flag(b.isChecked()));
}

void DumpBar(int indent, CButtonBar& b) {
  Line(indent, "m_value", Number(b.m_value));
  Line(indent, "m_max", Number(b.m_max));
  Line(indent, "m_known", Flag(b.m_known));
  Line(indent, "m_textMode", std::to_string(b.m_textMode));
  Line(indent, "m_valueFormat", Quoted(b.m_valueFormat));
  Line(indent, "m_percentFormat", Quoted(b.m_percentFormat));
  Line(indent, "m_unit", Quoted(b.m_unit));
  Line(indent, "m_barColor", Colour(b.m_barColor));
  Line(indent, "m_barTextColor", Colour(b.m_barTextColor));
  Line(indent, "m_negBarColor", Colour(b.m_negBarColor));
  Line(indent, "m_negBarTextColor", Colour(b.m_negBarTextColor));
  Line(indent, "FormatPercent", Quoted(b.FormatPercent()));
  Line(indent, "FormatValue", Quoted(b.FormatValue()));
}

// Prints the item and then its children, depth first. The path gives the positions from the top
// level, counted from 0: "0.2" is the third child of the first item.
void DumpItem(int indent, const QTreeWidgetItem& item, int columns, const std::string& path) {
  std::vector<std::string> texts;
  for (int c = 0; c < columns; ++c) texts.push_back(Quoted(item.text(c)));
  Line(indent, "item " + path, Joined(texts, " | "));
  // The output names a role by its number. An icon has no text form, so its line shows only that
  // one is set; the picture itself counts in the pixels of the list.
  constexpr int kRoles[] = {Qt::ForegroundRole, Qt::BackgroundRole, Qt::FontRole, Qt::TextAlignmentRole,
                            Qt::ToolTipRole,    Qt::DecorationRole, Qt::UserRole};
  for (int c = 0; c < columns; ++c) {
    for (int role : kRoles) {
      const QVariant value = item.data(c, role);
      // Roles without a value are skipped, so a line for a role means that the item has one.
      if (!value.isValid()) continue;
      QString shown = value.toString();
      // A brush has no text form in a QVariant and would print as empty, so its colour stands for
      // it, as #rrggbb without the alpha.
      if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) shown = value.value<QBrush>().color().name();
      if (role == Qt::FontRole) shown = value.value<QFont>().toString();
      Line(indent + 2, "column " + std::to_string(c) + " role " + std::to_string(role), Quoted(shown));
    }
  }
  Line(indent + 2, "flags",
       std::to_string(static_cast<int>(item.flags())) + " expanded " + Flag(item.isExpanded()) + " hidden " +
           Flag(item.isHidden()) + " selected " + Flag(item.isSelected()) + " first-column-spanned " +
           Flag(item.isFirstColumnSpanned()));
  for (int i = 0; i < item.childCount(); ++i)
    DumpItem(indent + 2, *item.child(i), columns, path + "." + std::to_string(i));
}

void DumpList(int indent, QTreeWidget& list) {
  const int columns = list.columnCount();
  Line(indent, "columns", std::to_string(columns));
  std::vector<std::string> header;
  std::vector<std::string> widths;
  for (int c = 0; c < columns; ++c) {
    header.push_back(Quoted(list.headerItem()->text(c)));
    widths.push_back(std::to_string(list.columnWidth(c)));
  }
  Line(indent, "header", Joined(header, " | ") + " hidden " + Flag(list.isHeaderHidden()));
  Line(indent, "column-widths", Joined(widths, " "));
  Line(indent, "current", list.currentItem() != nullptr ? Quoted(list.currentItem()->text(0)) : "none");
  for (int i = 0; i < list.topLevelItemCount(); ++i)
    DumpItem(indent, *list.topLevelItem(i), columns, std::to_string(i));
}

// The window's controls, in whatever widget between them and the window,
// ordered by their ids, then from the top left of the window: the same
// list however the window holds them.
std::vector<QWidget*> Controls(QWidget& window) {
  std::vector<QWidget*> controls;
  // Searches all depths, so a control is found whether it sits in the window directly or in a
  // container.
  for (QWidget* w : window.findChildren<QWidget*>()) {
    // dynamic_cast works without the class declaring Q_OBJECT, which qobject_cast would need.
    const bool control = dynamic_cast<CButtonEx*>(w) != nullptr || qobject_cast<QTreeWidget*>(w) != nullptr;
    // Leaves out widgets that are children by ownership but stand in a window of their own, for
    // which mapTo the window would have no meaning.
    if (control && w->window() == &window) controls.push_back(w);
  }
  // A list has no m_id and counts as -1, which puts it before buttons with ids from 0 up.
  const auto id = [](QWidget* w) {
    auto* button = dynamic_cast<CButtonEx*>(w);
    return button != nullptr ? button->m_id : -1;
  };
  const auto at = [&window](QWidget* w) { return w->mapTo(&window, QPoint(0, 0)); };
  // Ids decide first, then the row, then the column: of two controls with one id at 0,20 and 50,0
  // the second comes first. Equal ones stay in the order in which Qt found them.
  std::stable_sort(controls.begin(), controls.end(), [&](QWidget* a, QWidget* b) {
    if (id(a) != id(b)) return id(a) < id(b);
    if (at(a).y() != at(b).y()) return at(a).y() < at(b).y();
    return at(a).x() < at(b).x();
  });
  return controls;
}

// The window's other children (none but controls today).
std::vector<QWidget*> OtherChildren(QWidget& window) {
  std::vector<QWidget*> others;
  // Only direct children: a container is printed itself, and the controls inside it come from
  // Controls.
  for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const bool control = dynamic_cast<CButtonEx*>(w) != nullptr || qobject_cast<QTreeWidget*>(w) != nullptr;
    if (!control && !w->isWindow()) others.push_back(w);
  }
  return others;
}

// Changes nothing in the rig. The tray's log and balloons and the alerts are printed in full each
// time, so every dump repeats those of the earlier ones in the same scenario.
void Dump(const std::string& moment, QWidget& window, const Rig& rig) {
  std::printf("-- %s (now %lld)\n", moment.c_str(), static_cast<long long>(platform::Now()));
  std::printf("window %s\n", window.metaObject()->className());
  Line(2, "geometry", RectText(window.geometry()));
  Line(2, "visible", Flag(window.isVisible()));
  Line(2, "title", Quoted(window.windowTitle()));
  Line(2, "flags", std::to_string(static_cast<int>(window.windowFlags())));
  Line(2, "translucent", Flag(window.testAttribute(Qt::WA_TranslucentBackground)));
  // A window without a mask gives an empty region, printed as 0 rectangles with bounds 0,0 0x0.
  const QRegion mask = window.mask();
  Line(2, "mask", std::to_string(mask.rectCount()) + " rectangles, bounds " + RectText(mask.boundingRect()));
  for (const QRect& r : mask) Line(4, "rect", RectText(r));
  Line(2, "pixels", RecordingTray::ImageHash(window.grab().toImage()));
  std::printf("tray\n");
  Line(2, "log", Joined(rig.tray.log, " "));
  Line(2, "tip", Quoted(rig.tray.tip));
  Line(2, "description", Quoted(rig.tray.description));
  Line(2, "line", Quoted(rig.tray.line));
  Line(2, "icon-changes", std::to_string(rig.tray.iconChanges));
  Line(2, "icon", rig.tray.icon);
  for (const QString& balloon : rig.tray.balloons) Line(2, "balloon", Quoted(balloon));
  for (const QString& alert : rig.alerts.shown) Line(2, "alert", Quoted(alert));
  for (QWidget* other : OtherChildren(window)) {
    std::printf("child %s name %s\n", other->metaObject()->className(), Quoted(other->objectName()).c_str());
    Line(2, "geometry", RectText(other->geometry()));
    Line(2, "visible", Flag(other->isVisible()));
  }
  for (QWidget* child : Controls(window)) {
    // The three casts are tested one by one and not as alternatives, so a bar that is also a
    // CButtonEx gets both the button's lines and its own.
    auto* button = dynamic_cast<CButtonEx*>(child);
    auto* bar = dynamic_cast<CButtonBar*>(child);
    auto* list = qobject_cast<QTreeWidget*>(child);
    std::printf("control %s", child->metaObject()->className());
    if (button != nullptr) std::printf(" id %d", button->m_id);
    std::printf(" name %s\n", Quoted(child->objectName()).c_str());
    DumpWidget(2, *child, window);
    if (button != nullptr) DumpButton(2, *button);
    if (bar != nullptr) DumpBar(2, *bar);
    if (list != nullptr) DumpList(2, *list);
  }
}

// ---- the scenarios ------------------------------------------------------

// What Qt has posted (deferred deletes, queued calls), without the timers:
// the window's own tick never runs behind the tool's back.
void Settle() {
  // Queued calls go first, as they may themselves ask for objects to be deleted later.
  QCoreApplication::sendPostedEvents();
  // No event loop runs in this tool, and without one Qt carries out deferred deletes only when
  // they are asked for by type. Without this call, replaced widgets would linger in the dump.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every zone's tab, and REST for the battery list.
constexpr int kOpenEverything[] = {IDC_ZONE_BATTERY, IDC_ZONE_COUNTER, IDC_ZONE_DEVICE,
                                   IDC_ZONE_PLAN,    IDC_ZONE_POWER,   IDC_REST};
// The same, and a measurement started, which the list then follows.
constexpr int kOpenAndMeasure[] = {IDC_ZONE_BATTERY, IDC_ZONE_COUNTER, IDC_ZONE_DEVICE, IDC_ZONE_PLAN,
                                   IDC_ZONE_POWER,   IDC_REST,         IDC_MESURE_START};

// The span only points at its ids, so the array behind it must outlive the scenario; the ones used
// here have static storage. An empty span skips the commands and their dump.
struct Scenario {
  const char* name;
  // Given after the first tick, which finds the peripherals the DEVICE tab
  // needs.
  std::span<const int> commands;
  // Counted after the first tick, which every scenario has in addition.
  int ticks;
  // The fixtures before each tick (1 to ticks); null: unchanged.
  void (*change)(Rig& rig, int tick);
};

// Discharging, then on mains and charging from kPluggedInTick: the energy
// falls and rises by the power of the moment, the power and the processor
// load change every tick, the headset runs below the alert level and is
// charged again.
void Changing(Rig& rig, int tick) {
  constexpr int kPluggedInTick = 24;
  constexpr long long kDischargeW[] = {8'514'000, 9'120'000, 12'004'000, 7'730'000};
  constexpr long long kChargeW[] = {15'230'000, 14'010'000};
  constexpr long long kEnergyAtStart = 37'620'000;
  // A power held for one second, divided by this, gives the energy moved. At tick 1 the power is
  // 9,120,000, so 2533 are taken off and 37,617,467 remain.
  constexpr long long kMicrowattSecondsPerMicrowattHour = 3600;
  const bool charging = tick >= kPluggedInTick;
  long long energy = kEnergyAtStart;
  long long power = 0;
  // Adds up from the start on every call, so the battery's state depends on the tick number alone.
  // The processor totals do accumulate in Tree, so this function must still be called once per
  // tick, in order.
  for (int t = 1; t <= tick; ++t) {
    // Each past second is judged by its own number, not by the present state: at tick 30 the sum
    // still holds the 23 seconds of discharge before the mains came.
    const bool on = t >= kPluggedInTick;
    power = on ? kChargeW[t % std::size(kChargeW)] : kDischargeW[t % std::size(kDischargeW)];
    energy += (on ? power : -power) / kMicrowattSecondsPerMicrowattHour;
  }
  rig.tree.Battery({charging ? "Charging" : "Discharging", energy, power, charging});
  // Gives 37, 74, 10 and so on, a different load at each of the 44 ticks since 37 and 101 share no
  // factor. The remainder is at most 100, so the idle share below cannot drop under zero.
  const unsigned long long busy = static_cast<unsigned long long>(tick * 37 % 101);
  rig.tree.Processor({busy, 100 - busy, 4'000'000 - static_cast<unsigned long long>(tick) * 150'000});
  // Whole-number division makes the mouse lose one percent every fourth tick: still 45 at tick 3,
  // 44 at tick 4.
  rig.devices.devices[0].percentage = 45.0 - tick / 4;
  // The headset falls from 12 to 5 by tick 23, the last one before the mains, then jumps to 30.
  rig.devices.devices[1].percentage = charging ? 30.0 : 12.0 - tick / 3;
  rig.devices.devices[1].state = charging ? platform::kUPowerCharging : platform::kUPowerDischarging;
}

// The 44 ticks of the last one split into 23 on battery and 21 on mains, so both directions are
// covered. Scenarios share nothing, as Run gives each its own rig.
constexpr Scenario kScenarios[] = {
    {"defaults", {}, 5, nullptr},
    {"every zone open", kOpenEverything, 5, nullptr},
    {"battery changing", kOpenAndMeasure, 44, Changing},
};

void Run(const Scenario& scenario) {
  std::printf("== scenario %s\n", scenario.name);
  // Must exist before the window, which looks for its services, and outlive it; being declared
  // first, it is also destroyed last.
  Rig rig;
  auto window = std::make_unique<CLumivexDlg>();
  window->show();
  Settle();
  Dump("shown", *window, rig);
  // The clocks move before the tick, so the window finds a full second gone since it was shown.
  rig.Advance();
  window->OnTimer(0);
  Settle();
  Dump("first tick", *window, rig);
  if (!scenario.commands.empty()) {
    for (int id : scenario.commands) {
      window->OnCommand(id);
      // After each command, so that what one has queued is finished before the next arrives.
      Settle();
    }
    Dump("commands given", *window, rig);
  }
  for (int tick = 1; tick <= scenario.ticks; ++tick) {
    // The fixtures change first, so the tick that follows already reads the new values.
    if (scenario.change != nullptr) scenario.change(rig, tick);
    rig.Advance();
    window->OnTimer(0);
    Settle();
    Dump("tick " + std::to_string(tick), *window, rig);
  }
  // Destroyed by hand, so that the Settle after it can run what the destructor left queued while
  // the rig's services are still there.
  window.reset();
  Settle();
}

}  // namespace

int main(int argc, char** argv) {
  bool english = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--english") == 0) {
      english = true;
    } else {
      // Any other argument ends the run before a fixture is made, and 2 tells wrong usage from the
      // 1 of a failed mkdtemp.
      std::fprintf(stderr, "usage: %s [--english]\n", argv[0]);
      return 2;
    }
  }
  // The same text on every run and machine of the same fonts: local times
  // in UTC, no display, no buses, the Japanese texts unless asked.
  // Output cut short (a pager, head) still lets the fixtures' folder go.
  std::signal(SIGPIPE, SIG_IGN);
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-panel-state-system", 1);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumivex-panel-state-session", 1);
  // Qt picks its platform while this is constructed, so the variables above must be set by then.
  QApplication application(argc, argv);
  // Comes after the application object because on Unix its constructor takes the locale from the
  // environment. In a locale with a decimal comma, Number would otherwise print 0,5 for 0.5.
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setApplicationName(QStringLiteral("lumivex"));
  // Chosen before the first window is built, so that no text is made in another language.
  language::Use(english ? language::Language::English : language::Language::Japanese);
  for (const Scenario& scenario : kScenarios) Run(scenario);
  std::fflush(stdout);
  return 0;
}
