// What one frame of the panel costs: every interval the processor gauge
// takes a new value and only that gauge goes to the screen, either the way
// the gadget does it or drawn into one kept image and sent to a plain X
// window directly. Both build the panel's collapsed controls with the
// panel's layout, font and drawing code, all zones open.
//
//   --qt      a frameless Qt window of the panel's size; the gauge is
//             invalidated and Qt repaints it (update, paintEvent, the
//             backing store's flush)
//   --direct  no Qt window: the gauge is drawn into one image kept for the
//             whole panel and its rectangle sent with xcb_put_image; --shm
//             keeps that image in a MIT-SHM segment and sends the rectangle
//             with xcb_shm_put_image. The controls still need QApplication
//             (they are widgets, and it brings the fonts); it runs on the
//             offscreen platform, so that Qt opens no connection to the
//             display of its own.
//
// Usage: lumivex_frame_path --qt|--direct [--shm] [--frames N] [--warmup N]
//            [--interval-ms MS] [--pause] [--grab FILE.png]
//   --frames       frames measured, then the program exits (10)
//   --warmup       frames before them, not measured (5)
//   --interval-ms  time between frames (1000, the gadget's tick)
//   --pause        stop with SIGSTOP just before the first measured frame and
//                  at the tick after the last, so that a script reads the
//                  counters of a process that stands still; it sends SIGCONT
//   --grab         at the end, read the window back from the X server and
//                  write it as PNG, pixels outside the panel's shape cleared,
//                  to compare the two modes
// Under valgrind --tool=callgrind --instr-atstart=no, the measured frames
// alone are counted (when built with valgrind's header).
// Nothing is printed on standard output.

#include "app/ToolkitDefaults.h"
#include "gauges/ButtonBar.h"
#include "gauges/ButtonEx.h"
#include "monitor/PanelLayout.h"
#include "monitor/TickValues.h"
#include "resources/DialogTemplates.h"

#include <QApplication>
#include <QBasicTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimerEvent>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define LUMIVEX_COUNT_START() CALLGRIND_START_INSTRUMENTATION
#define LUMIVEX_COUNT_STOP() CALLGRIND_STOP_INSTRUMENTATION
#else
#define LUMIVEX_COUNT_START() ((void)0)
#define LUMIVEX_COUNT_STOP() ((void)0)
#endif

namespace {

constexpr gdi::COLORREF kColorKey = 0x00FF0302;  // the panel's, RGB(2,3,255)
constexpr gdi::Rect kGripRect{1, 1, 15, 23};
constexpr gdi::Rect kTitleRect{15, 0, 103, 24};
constexpr gdi::Rect kMinimiseRect{102, 0, 120, 24};
constexpr std::uint64_t kMemoryTotal = 16ull << 30;
constexpr double kMemoryShare = 0.41;
constexpr double kRestPercent = 75.0;
constexpr double kRateMilliwatts = -8514.0;
constexpr std::size_t kBalancedLampRow = monitor::kFirstLampRow + 1;
// A processor load that moves every second, as it does on an idle notebook;
// no two neighbours are equal, so that every frame repaints the gauge.
constexpr std::array<double, 12> kLoads{3, 7, 4, 12, 5, 3, 9, 26, 6, 4, 11, 5};

struct Options {
  bool direct = false;
  bool shm = false;
  bool pause = false;
  int frames = 10;
  int warmup = 5;
  int intervalMs = 1000;
  std::string grab;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: lumivex_frame_path --qt|--direct [--shm] [--frames N] [--warmup N] [--interval-ms MS]"
               " [--pause] [--grab FILE.png]\n");
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool mode = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto number = [&] {
      if (i + 1 >= argc) Usage();
      return std::atoi(argv[++i]);
    };
    if (arg == "--qt" || arg == "--direct") {
      options.direct = arg == "--direct";
      mode = true;
    } else if (arg == "--shm") {
      options.shm = true;
    } else if (arg == "--pause") {
      options.pause = true;
    } else if (arg == "--frames") {
      options.frames = number();
    } else if (arg == "--warmup") {
      options.warmup = number();
    } else if (arg == "--interval-ms") {
      options.intervalMs = number();
    } else if (arg == "--grab" && i + 1 < argc) {
      options.grab = argv[++i];
    } else {
      Usage();
    }
  }
  if (!mode || options.frames < 1 || options.warmup < 0 || options.intervalMs < 1) Usage();
  if (options.shm && !options.direct) Usage();
  return options;
}

// The panel's collapsed controls, set up by the panel's own layout, with the
// values a steady gadget shows; it paints its background as the panel does.
class Panel final : public QWidget {
 public:
  explicit Panel(bool translucent) : QWidget(nullptr), m_translucent(translucent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::Tool);
    if (translucent) setAttribute(Qt::WA_TranslucentBackground);
    setFont(PanelFont());
    std::size_t next = 0;
    for (CButtonEx* control : Controls()) {
      control->setParent(this);
      control->SetWindowText(QCoreApplication::translate("Lumivex", kMonitorControls[next++].caption));
      control->show();
    }
    const monitor::Layout layout = monitor::LayoutFor({kTitleRect, kMinimiseRect, kMemoryTotal});
    monitor::Apply(m_title, layout.title);
    monitor::Apply(m_minimise, layout.minimise);
    ApplyEach(m_tabs, layout.tabs);
    ApplyEach(m_battery, layout.battery);
    ApplyEach(m_counters, layout.counters);
    ApplyEach(m_plans, layout.plans);
    ApplyEach(m_power, layout.power);
    for (CButtonBar& tab : m_tabs) tab.m_value = 1.0;
    m_tabs[monitor::IndexOf(monitor::Zone::Device)].m_value = 0.0;  // no peripherals
    m_battery[monitor::kRestRow].m_value = kRestPercent;
    m_battery[monitor::kRateRow].m_value = kRateMilliwatts;
    m_counters[monitor::kMemoryRow].m_value = kMemoryShare * static_cast<double>(kMemoryTotal);
    m_plans[kBalancedLampRow].m_value = 1.0;
    setGeometry(0, 0, layout.width, layout.collapsedHeight);
    // As the gadget: shaped also where a compositor draws it (the window
    // manager's frame follows the bounding shape).
    setMask(Shape());
  }

  CButtonBar& Processor() { return m_counters[monitor::kProcessorRow]; }

  // The shape the panel gives itself: the grip with the column right of it,
  // every control but its outermost ring.
  QRegion Shape() const {
    QRegion shape(kGripRect.left, kGripRect.top, kGripRect.Width() + 1, kGripRect.Height());
    for (const CButtonEx* control : const_cast<Panel*>(this)->Controls()) {
      if (control->isVisibleTo(this)) shape += control->geometry().adjusted(1, 1, -1, -1);
    }
    return shape & rect();
  }

  // The whole panel into image, as its first paint draws it.
  void DrawAll(QImage& image) {
    {
      QPainter painter(&image);
      gdi::PainterDc dc(painter);
      DrawBackground(painter, dc, rect());
    }
    for (CButtonEx* control : Controls()) {
      if (control->isVisibleTo(this)) DrawControl(image, *control);
    }
  }

  // One control into image at its place, with the drawing its paint uses.
  static void DrawControl(QImage& image, CButtonEx& control) {
    QPainter painter(&image);
    painter.translate(control.pos());
    gdi::PainterDc dc(painter);
    control.DrawItem(DrawItemStruct{gdi::Rect{0, 0, control.width(), control.height()}, &dc});
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    gdi::PainterDc dc(painter);
    DrawBackground(painter, dc, event->region());
  }

 private:
  // The colour key, or transparent pixels where a compositor runs, and the
  // grip of an inactive window where the region reaches it.
  void DrawBackground(QPainter& painter, gdi::Dc& dc, const QRegion& region) {
    if (m_translucent) {
      painter.save();
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.fillRect(rect(), Qt::transparent);
      painter.restore();
    } else {
      dc.FillSolidRect(gdi::Rect::FromQRect(rect()), kColorKey);
    }
    // The shading reaches one column right of the grip.
    const gdi::Rect grip{kGripRect.left, kGripRect.top, kGripRect.right + 1, kGripRect.bottom};
    if (!region.intersects(grip.ToQRect())) return;
    FillShadedRect(dc, kGripRect, gdi::GetSysColor(gdi::COLOR_INACTIVECAPTION), 128);
    dc.DrawEdge(kGripRect, gdi::EDGE_BUMP, gdi::BF_RECT);
  }

  template <typename Control, typename Setup, std::size_t N>
  static void ApplyEach(std::array<Control, N>& controls, const std::array<Setup, N>& setups) {
    for (std::size_t i = 0; i < N; ++i) monitor::Apply(controls[i], setups[i]);
  }

  // In the order of the panel's template.
  std::vector<CButtonEx*> Controls() {
    std::vector<CButtonEx*> all{&m_title, &m_minimise};
    const auto add = [&all](auto& group) {
      for (CButtonEx& control : group) all.push_back(&control);
    };
    add(m_tabs);
    add(m_battery);
    add(m_counters);
    add(m_plans);
    add(m_power);
    return all;
  }

  bool m_translucent;
  CButtonEx m_title;
  CButtonEx m_minimise;
  std::array<CButtonBar, monitor::kZoneCount> m_tabs;
  std::array<CButtonBar, monitor::kBatteryRows> m_battery;
  std::array<CButtonBar, monitor::kCounterRows> m_counters;
  std::array<CButtonBar, monitor::kPlanRows> m_plans;
  std::array<CButtonEx, monitor::kPowerRows> m_power;
};

void SetLoad(CButtonBar& gauge, int frame) {
  const double load = kLoads[static_cast<std::size_t>(frame) % kLoads.size()];
  gauge.m_barColor = monitor::LoadColor(load);
  gauge.m_value = load;
}

// Stands still for the measuring script, which continues it.
void PauseIf(bool pause) {
  if (pause) raise(SIGSTOP);
}

// The window's pixels as the X server has them, from a connection of its
// own (the same for both modes), outside shape cleared.
void Grab(xcb_window_t window, const QSize& size, const QRegion& shape, const std::string& file) {
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) return;
  const xcb_get_image_cookie_t cookie = xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                                      static_cast<uint16_t>(size.width()),
                                                      static_cast<uint16_t>(size.height()), ~0u);
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(x, cookie, nullptr),
                                                                     &std::free);
  if (reply) {
    const bool alpha = reply->depth == 32;
    QImage image(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const int length = xcb_get_image_data_length(reply.get());
    if (length >= static_cast<int>(image.sizeInBytes())) {
      std::memcpy(image.bits(), xcb_get_image_data(reply.get()), static_cast<std::size_t>(image.sizeInBytes()));
    }
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
      for (int px = 0; px < out.width(); ++px) {
        if (!shape.contains(QPoint(px, y))) out.setPixel(px, y, 0);
      }
    }
    if (!out.save(QString::fromStdString(file))) std::fprintf(stderr, "cannot write %s\n", file.c_str());
  }
  xcb_disconnect(x);
}

// The gadget's question on X11 (platform::ProbeCompositor), asked before
// Qt connects and without Qt's connection, which the direct mode has not.
bool CompositorRuns() {
  int screen = 0;
  xcb_connection_t* x = xcb_connect(nullptr, &screen);
  bool owned = false;
  if (!xcb_connection_has_error(x)) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr),
        &std::free);
    if (atom) {
      std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
          xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, atom->atom), nullptr), &std::free);
      owned = owner && owner->owner != XCB_NONE;
    }
  }
  xcb_disconnect(x);
  return owned;
}

// The frames' order, the same in both modes: warm-up frames, a pause, the
// measured frames, and at the tick after the last the end.
class Schedule {
 public:
  explicit Schedule(const Options& options) : m_options(options) {}
  // False at the end; otherwise a frame is due.
  bool Tick() {
    if (m_tick == m_options.warmup) {
      PauseIf(m_options.pause);
      LUMIVEX_COUNT_START();
    }
    if (m_tick == m_options.warmup + m_options.frames) {
      LUMIVEX_COUNT_STOP();
      return false;
    }
    ++m_tick;
    return true;
  }
  int Frame() const { return m_tick; }
  // After the grab, so that the counters taken at this pause hold none of it.
  void End() const { PauseIf(m_options.pause); }

 private:
  const Options& m_options;
  int m_tick = 0;
};

// The gadget's way: a timer like its tick, the gauge invalidated, Qt paints
// and flushes.
class QtPath final : public QObject {
 public:
  QtPath(const Options& options, Panel& panel) : m_options(options), m_panel(panel), m_schedule(options) {
    m_timer.start(options.intervalMs, this);
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != m_timer.timerId()) return;
    if (!m_schedule.Tick()) {
      m_timer.stop();
      if (!m_options.grab.empty()) Grab(m_panel.winId(), m_panel.size(), m_panel.Shape(), m_options.grab);
      m_schedule.End();
      QCoreApplication::quit();
      return;
    }
    SetLoad(m_panel.Processor(), m_schedule.Frame());
    m_panel.Processor().Invalidate();
  }

 private:
  const Options& m_options;
  Panel& m_panel;
  Schedule m_schedule;
  QBasicTimer m_timer;
};

// A plain X window showing one image kept for the whole panel; a rectangle
// of it goes to the server as it is, or from shared memory.
class DirectWindow {
 public:
  DirectWindow(QSize size, bool translucent, bool shm) : m_size(size) {
    m_x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_x)) Fail("cannot open the display");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
    xcb_visualid_t visual = screen->root_visual;
    m_depth = screen->root_depth;
    if (translucent) visual = FindArgbVisual(screen);
    m_window = xcb_generate_id(m_x);
    // No background: the server leaves exposed pixels for the client, as
    // Qt's windows do.
    std::vector<uint32_t> values{XCB_BACK_PIXMAP_NONE, 0, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
    if (translucent) {
      const xcb_colormap_t colormap = xcb_generate_id(m_x);
      xcb_create_colormap(m_x, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
      values.push_back(colormap);
      mask |= XCB_CW_COLORMAP;
    }
    xcb_create_window(m_x, m_depth, m_window, screen->root, 0, 0, static_cast<uint16_t>(size.width()),
                      static_cast<uint16_t>(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask,
                      values.data());
    NoDecorations();
    m_gc = xcb_generate_id(m_x);
    xcb_create_gc(m_x, m_gc, m_window, 0, nullptr);
    if (shm) AttachShared();
    const QImage::Format format = translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    m_image = m_shared != nullptr ? QImage(m_shared, size.width(), size.height(), size.width() * 4, format)
                                  : QImage(size, format);
  }

  ~DirectWindow() {
    if (m_shared != nullptr) {
      xcb_shm_detach(m_x, m_segment);
      shmdt(m_shared);
    }
    xcb_disconnect(m_x);
  }

  QImage& Image() { return m_image; }
  xcb_window_t Window() const { return m_window; }

  void SetShape(const QRegion& shape) {
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : shape) {
      rects.push_back({static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()), static_cast<uint16_t>(r.width()),
                       static_cast<uint16_t>(r.height())});
    }
    xcb_shape_rectangles(m_x, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, m_window, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
  }

  // Maps the window and waits for its first exposure, which it answers.
  void Show() {
    xcb_map_window(m_x, m_window);
    xcb_flush(m_x);
    while (!m_exposed) {
      xcb_generic_event_t* event = xcb_wait_for_event(m_x);
      if (event == nullptr) Fail("the display went away");
      Handle(event);
    }
  }

  // Sends the rectangle r of the image.
  void Put(const QRect& r) {
    if (m_shared != nullptr) {
      // The server reads the segment when it runs the request; the next
      // change of these pixels comes a frame later.
      xcb_shm_put_image(m_x, m_window, m_gc, static_cast<uint16_t>(m_size.width()),
                        static_cast<uint16_t>(m_size.height()), static_cast<uint16_t>(r.x()),
                        static_cast<uint16_t>(r.y()), static_cast<uint16_t>(r.width()),
                        static_cast<uint16_t>(r.height()), static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()),
                        m_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, 0);
    } else {
      // The rows of a rectangle narrower than the image lie apart in it.
      const std::size_t row = static_cast<std::size_t>(r.width()) * 4;
      m_rows.resize(row * static_cast<std::size_t>(r.height()));
      for (int y = 0; y < r.height(); ++y) {
        std::memcpy(m_rows.data() + row * static_cast<std::size_t>(y), m_image.constScanLine(r.y() + y) + r.x() * 4,
                    row);
      }
      xcb_put_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_gc, static_cast<uint16_t>(r.width()),
                    static_cast<uint16_t>(r.height()), static_cast<int16_t>(r.x()), static_cast<int16_t>(r.y()), 0,
                    m_depth, static_cast<uint32_t>(m_rows.size()), m_rows.data());
    }
    xcb_flush(m_x);
  }

  // Handles what the server sent until the deadline.
  void WaitUntil(std::chrono::steady_clock::time_point deadline) {
    const int fd = xcb_get_file_descriptor(m_x);
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(m_x)) Handle(event);
      if (xcb_connection_has_error(m_x)) Fail("the display went away");
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    }
  }

 private:
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "lumivex_frame_path: %s\n", what);
    std::exit(1);
  }

  xcb_visualid_t FindArgbVisual(const xcb_screen_t* screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
      if (depths.data->depth != 32) continue;
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
        if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
          m_depth = 32;
          return visuals.data->visual_id;
        }
      }
    }
    Fail("no 32-bit visual");
  }

  // Frameless, as the panel asks its window manager.
  void NoDecorations() {
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, sizeof kName - 1, kName), nullptr), &std::free);
    if (!atom) return;
    const uint32_t hints[5] = {2, 0, 0, 0, 0};  // decorations given, none
    xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, atom->atom, atom->atom, 32, 5, hints);
  }

  void AttachShared() {
    const std::size_t bytes = static_cast<std::size_t>(m_size.width()) * static_cast<std::size_t>(m_size.height()) * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) Fail("no shared memory segment");
    m_shared = static_cast<uchar*>(shmat(id, nullptr, 0));
    m_segment = xcb_generate_id(m_x);
    xcb_generic_error_t* error =
        xcb_request_check(m_x, xcb_shm_attach_checked(m_x, m_segment, static_cast<uint32_t>(id), 0));
    shmctl(id, IPC_RMID, nullptr);  // gone with the last detach
    if (error != nullptr || m_shared == reinterpret_cast<uchar*>(-1)) Fail("the server cannot attach the segment");
  }

  void Handle(xcb_generic_event_t* event) {
    if ((event->response_type & 0x7f) == XCB_EXPOSE) {
      const auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
      Put(QRect(expose->x, expose->y, expose->width, expose->height));
      m_exposed = true;
    }
    std::free(event);
  }

  QSize m_size;
  xcb_connection_t* m_x = nullptr;
  xcb_window_t m_window = 0;
  xcb_gcontext_t m_gc = 0;
  uint8_t m_depth = 24;
  uchar* m_shared = nullptr;
  xcb_shm_seg_t m_segment = 0;
  QImage m_image;
  std::vector<uint8_t> m_rows;
  bool m_exposed = false;
};

int RunDirect(const Options& options, Panel& panel, bool translucent) {
  DirectWindow window(panel.size(), translucent, options.shm);
  window.Image().fill(Qt::transparent);
  panel.DrawAll(window.Image());
  if (!translucent) window.SetShape(panel.Shape());
  window.Show();
  Schedule schedule(options);
  const auto interval = std::chrono::milliseconds(options.intervalMs);
  auto next = std::chrono::steady_clock::now() + interval;
  for (;;) {
    window.WaitUntil(next);
    next += interval;
    if (!schedule.Tick()) break;
    CButtonBar& gauge = panel.Processor();
    SetLoad(gauge, schedule.Frame());
    Panel::DrawControl(window.Image(), gauge);
    // The outermost ring is never drawn.
    window.Put(gauge.geometry().adjusted(1, 1, -1, -1));
  }
  if (!options.grab.empty()) Grab(window.Window(), panel.size(), panel.Shape(), options.grab);
  schedule.End();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const bool translucent = CompositorRuns();
  qputenv("QT_QPA_PLATFORM", options.direct ? "offscreen" : "xcb");
  // The toolkit set up as the gadget sets it up (no shared-memory backing
  // store, one heap), so that the Qt path is the gadget's own.
  ApplyToolkitDefaults();
  KeepOneHeap();
  QApplication application(argc, argv);
  Panel panel(translucent);
  if (options.direct) return RunDirect(options, panel, translucent);
  panel.show();
  QtPath path(options, panel);
  return QApplication::exec();
}
