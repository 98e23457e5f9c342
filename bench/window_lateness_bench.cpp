// How long the user-interface thread keeps the windows waiting: the program's
// window set (offscreen) against a loopback FTP server whose downloads are
// throttled, through a start-up, a category, a details load, checking mods
// and installing them.
//
//   bench_window_lateness [--mods N] [--install N] [--throttle BYTES_PER_S]
//                         [--preload] [--no-stacks] [--sample-ms MS]
//                         [--timeout SECONDS]
//   (default 300 mods, 20 installed, 16384 bytes per second per data
//   connection, no pre-download, 300 s for each phase)
//
// The server holds a generated catalogue: N mods in 12 categories (every
// tenth mod optional, none of them in the category the mods are installed
// from), each with an archive of about 40 KB, a description record and one
// to three real JPEG pictures of about 40 KB. The test server (pyftpdlib's
// throttled data channel) pauses a data connection for about two seconds
// each time it has sent the limit's worth of bytes, from the second time on,
// so with the default limit every archive and picture transfer takes about
// two seconds. The data folder is fresh, so the
// start-up's database update fetches the lists (and, with --preload, every
// normal mod), and the details and the install fetch over the throttled
// server.
//
// Phases, one after the other, each ended by what the windows show:
//   start-up  MainForm shown until Label7 reads "Database is up to date ..."
//             and the first details load ended;
//   category  a category chosen in RadioGroup1 until its details showed;
//   details   another mod selected in CheckListBox1 until detailsShown;
//   check     N mods checked (the check box of each entry) until each is
//             queued;
//   install   Button3 clicked until "Installing finished ! Let's Play";
//   scan      until the consistency scan marked the N mods installed and
//             the list shows them checked.
// Message boxes are answered Yes/OK through the front end's box handler, as
// the window tests do.
//
// A 10 ms timer on the user-interface thread records how late each tick
// came; the program prints the worst lateness per phase and overall. A
// watchdog thread looks every 10 ms: once the user-interface thread has not
// ticked for 50 ms (--sample-ms) it samples that thread's stack (a signal;
// the frames are named through the executable's exported symbols) every
// 50 ms, and the program prints, per phase, the functions of the program the
// stalls were in.
//
// Exit 0 when every phase ended, 1 when one did not (timeout, a failed
// install), 2 on a usage error.
#include <curl/curl.h>
#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/shared_state.h"
#include "install/install_test_env.h"
#include "session/app_context.h"
#include "session/server_profile_format.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "ui/catalogue_view.h"
#include "ui/main_window.h"
#include "ui/radio_group.h"
#include "ui/window_set.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int kCategories = 12;
constexpr int kInstallCategory = 1;  // ids 1, 13, 25, ...: odd, so never optional
constexpr std::size_t kPayloadBytes = 40 * 1024;
constexpr std::int64_t kStallNs = 50'000'000;
// How long the user-interface thread must not tick before its stack is sampled.
std::int64_t gSampleAfterNs = kStallNs;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

std::string CategoryName(int c) {
  char name[32];
  std::snprintf(name, sizeof name, "Category %02d", c);
  return name;
}
std::string ModName(int id) {
  char name[32];
  std::snprintf(name, sizeof name, "Bench mod %04d", id);
  return name;
}

// A picture that takes real work to decode: 640x360 of coloured noise.
std::string NoiseJpeg(unsigned seed) {
  QImage image(640, 360, QImage::Format_RGB32);
  std::mt19937 random(seed);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const unsigned r = random();
      line[x] = qRgb(static_cast<int>(r & 0x3f) + x / 5, static_cast<int>((r >> 8) & 0x3f) + y / 3,
                     static_cast<int>((r >> 16) & 0x7f));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 60);
  return bytes.toStdString();
}

// ---- where the user-interface thread is --------------------------------------

// The phase the scenario is in (a string literal).
std::atomic<const char*> gPhase{"set-up"};
// The last tick of the 10 ms timer (NowNs); 0 before the first.
std::atomic<std::int64_t> gLastTickNs{0};
pthread_t gUiThread;

// One stack sample of the user-interface thread, taken by its signal handler.
constexpr int kMaxFrames = 64;
void* gFrames[kMaxFrames];
std::atomic<int> gFrameCount{-1};

void OnSampleSignal(int) {
  const int saved = errno;
  gFrameCount.store(backtrace(gFrames, kMaxFrames));
  errno = saved;
}

// "binary(_ZN6pallax3FooEv+0x12) [0x...]" -> "pallax::Foo()".
std::string FrameName(const char* symbol) {
  const char* open = std::strchr(symbol, '(');
  const char* plus = open ? std::strpbrk(open, "+)") : nullptr;
  if (!open || !plus || plus == open + 1) return symbol;
  const std::string mangled(open + 1, plus);
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  // Long template arguments say little here.
  if (name.size() > 140) name = name.substr(0, 137) + "...";
  return name;
}

struct StallSample {
  const char* phase;
  std::int64_t stallStartNs;  // the tick before the stall
  std::int64_t stalledNs;     // how long it had stalled when sampled
  std::vector<std::string> frames;
};

class Watchdog {
 public:
  explicit Watchdog(bool stacks) : stacks_(stacks) {
    if (stacks_) {
      backtrace(gFrames, 1);  // loads the unwinder before the first signal
      struct sigaction sa {};
      sa.sa_handler = OnSampleSignal;
      sa.sa_flags = SA_RESTART;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGPROF, &sa, nullptr);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }
  std::vector<StallSample> Samples() {
    std::lock_guard lock(mu_);
    return samples_;
  }

 private:
  void Run() {
    std::int64_t sampledFor = -1, lastSampleNs = 0;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const std::int64_t last = gLastTickNs.load(), now = NowNs();
      if (last == 0 || now - last < gSampleAfterNs) continue;
      if (last == sampledFor && now - lastSampleNs < gSampleAfterNs) continue;
      sampledFor = last;
      lastSampleNs = now;
      StallSample sample{gPhase.load(), last, now - last, {}};
      if (stacks_) sample.frames = SampleUiStack();
      std::lock_guard lock(mu_);
      samples_.push_back(std::move(sample));
    }
  }

  static std::vector<std::string> SampleUiStack() {
    gFrameCount = -1;
    if (pthread_kill(gUiThread, SIGPROF) != 0) return {};
    // A thread inside a system call that cannot be interrupted (a disk write)
    // takes the signal when the call returns.
    for (int i = 0; i < 2000 && gFrameCount.load() < 0; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    const int n = gFrameCount.load();
    if (n <= 0) return {};
    std::vector<std::string> frames;
    char** symbols = backtrace_symbols(gFrames, n);
    if (!symbols) return {};
    // The first frames are the handler and the signal trampoline.
    for (int i = 2; i < n; ++i) frames.push_back(FrameName(symbols[i]));
    std::free(symbols);
    return frames;
  }

  bool stacks_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<StallSample> samples_;
  std::thread thread_;
};

// ---- the lateness timer --------------------------------------------------------

// Per phase: the latest tick, and how much processor time the user-interface
// thread itself spent between two ticks. A late tick with little processor
// time in its gap waited for the machine (or for a blocking call), one with
// much was held up by work on the user-interface thread.
struct Worst {
  std::int64_t latenessNs = 0;
  std::int64_t atNs = 0;
  std::int64_t stallStartNs = 0;
  std::int64_t busyNs = 0;     // the thread's processor time in the worst gap
  std::int64_t maxBusyNs = 0;  // the most processor time in any gap
  int ticks = 0, lateTicks = 0, busyTicks = 0;
};

std::int64_t ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class LatenessTimer {
 public:
  explicit LatenessTimer(std::int64_t startNs) : startNs_(startNs) {
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(10);
    QObject::connect(&tick_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    gLastTickNs = NowNs();
    lastCpuNs_ = ThreadCpuNs();
    tick_.start();
  }
  void Stop() { tick_.stop(); }
  const std::map<std::string, Worst>& perPhase() const { return perPhase_; }
  const std::vector<std::string>& phaseOrder() const { return order_; }

 private:
  void Tick() {
    const std::int64_t now = NowNs(), last = gLastTickNs.load(), cpu = ThreadCpuNs();
    const std::int64_t lateness = now - (last + 10'000'000), busy = cpu - lastCpuNs_;
    lastCpuNs_ = cpu;
    const std::string phase = gPhase.load();
    if (!perPhase_.contains(phase)) order_.push_back(phase);
    Worst& w = perPhase_[phase];
    ++w.ticks;
    if (lateness > kStallNs) ++w.lateTicks;
    if (busy > kStallNs) ++w.busyTicks;
    w.maxBusyNs = std::max(w.maxBusyNs, busy);
    if (lateness > w.latenessNs) {
      w.latenessNs = lateness;
      w.atNs = now - startNs_;
      w.stallStartNs = last;
      w.busyNs = busy;
    }
    gLastTickNs = now;
  }

  std::int64_t startNs_;
  std::int64_t lastCpuNs_ = 0;
  QTimer tick_;
  std::map<std::string, Worst> perPhase_;
  std::vector<std::string> order_;
};

// Runs the event loop until done() holds or the timeout passed.
bool WaitUntil(const std::function<bool()>& done, int timeoutSeconds) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  const auto deadline = SteadyClock::now() + std::chrono::seconds(timeoutSeconds);
  bool ok = false;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) {
      ok = true;
      loop.quit();
    } else if (SteadyClock::now() > deadline) {
      loop.quit();
    }
  });
  poll.start();
  loop.exec();
  return ok;
}

std::size_t CountFiles(const fs::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) n += it->is_regular_file();
  return n;
}

struct Options {
  int mods = 300;
  int install = 20;
  long throttle = 16384;
  bool preload = false;
  bool stacks = true;
  int timeoutSeconds = 300;
};

// The server's catalogue files.
void PublishCatalogue(pallax::test::FtpTestServer& server, const fs::path& scratch, int mods) {
  using pallax::test::Lines;
  std::vector<std::string> categories;
  for (int c = 0; c < kCategories; ++c) categories.push_back(CategoryName(c));
  server.WriteFile("Setting_Server.txt", Lines({"v", "Pallax - 2.1.7 b", "g", "1.0.0", "ids", std::to_string(mods),
                                                "cols", "4", "d", "", "s", "", "l", "", "c", "", "p", ""}));
  server.WriteFile("Categorys_Server.txt", Lines(categories));
  server.WriteFile("SC.txt", Lines({CategoryName(kCategories - 1)}));
  server.WriteFile("ServerLog.log", Lines({"01.01.2026  Bench catalogue"}));
  std::vector<std::string> modList;
  const std::string pictures[3] = {NoiseJpeg(1), NoiseJpeg(2), NoiseJpeg(3)};
  for (int id = 1; id <= mods; ++id) {
    const std::string ids = std::to_string(id);
    pallax::test::ModSpec mod;
    mod.id = ids;
    for (const char* name : {"a.txt", "b.xml", "c.dds"})
      mod.files["res_mods\\1.0.0\\bench\\" + ids + "\\" + name] = "mod " + ids + " file " + name + "\n";
    // An incompressible payload, so that the archive's transfer is throttled too.
    std::string payload(kPayloadBytes, '\0');
    std::mt19937 random(static_cast<unsigned>(id));
    for (char& c : payload) c = static_cast<char>(random());
    mod.files["res_mods\\1.0.0\\bench\\" + ids + "\\d.bin"] = payload;
    pallax::test::BuildModArchive(server.path(ids + ".zip"), scratch, mod);
    server.WriteFile(ids + ".inf", Lines({"Bench admin", "Bench developer " + ids, "https://example.org/" + ids, "",
                                          "01.01.2026 10:00:00"}));
    for (int p = 0; p < 1 + id % 3; ++p) server.WriteFile(ids + "-" + std::to_string(p) + ".jpg", pictures[p]);
    modList.push_back(ModName(id) + "," + ids + "," + CategoryName(id % kCategories) + ",01.01.2026 10:00:00," +
                      "Optional=" + (id % 10 == 0 ? "JA" : "NEIN"));
  }
  server.WriteFile("Modlist_Server.txt", Lines(modList));
}

int Usage() {
  std::fputs(
      "usage: bench_window_lateness [--mods N] [--install N] [--throttle BYTES_PER_S] [--preload] "
      "[--no-stacks] [--sample-ms MS] [--timeout SECONDS]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--mods" && hasValue) {
      o.mods = std::atoi(argv[++i]);
    } else if (a == "--install" && hasValue) {
      o.install = std::atoi(argv[++i]);
    } else if (a == "--throttle" && hasValue) {
      o.throttle = std::atol(argv[++i]);
    } else if (a == "--timeout" && hasValue) {
      o.timeoutSeconds = std::atoi(argv[++i]);
    } else if (a == "--sample-ms" && hasValue) {
      gSampleAfterNs = std::atoll(argv[++i]) * 1'000'000;
    } else if (a == "--preload") {
      o.preload = true;
    } else if (a == "--no-stacks") {
      o.stacks = false;
    } else {
      return Usage();
    }
  }
  // The install category holds every twelfth mod.
  if (o.install < 1 || o.mods < kCategories * (o.install + 1) || o.timeoutSeconds < 1) {
    std::fprintf(stderr, "--mods must be at least 12 x (--install + 1)\n");
    return Usage();
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  pallax::ui::ApplyDarkStyle();
  gUiThread = pthread_self();

  pallax::test::TempDir tmp("pallax-bench-lateness");
  pallax::test::FtpTestServer::Options serverOptions;
  serverOptions.throttle = o.throttle;
  pallax::test::FtpTestServer server(serverOptions);
  const auto setUpStart = SteadyClock::now();
  PublishCatalogue(server, tmp / "scratch", o.mods);

  const fs::path xdg = tmp / "xdg", data = xdg / "pallax bench", game = tmp / "game" / "World_of_Tanks";
  const fs::path profile = tmp / "bench.zcf";
  fs::create_directories(game / "res_mods");
  fs::create_directories(game / "mods");
  fs::create_directories(data);
  pallax::test::WriteFileBytes(
      data / "Settings.txt",
      pallax::test::Lines({"Game PATH", game.string(), "", "Log by Startup?", "no", "", "PreLoad Mods?",
                           o.preload ? "yes" : "no", "", "ProLog?", "no", "", "PreLoad Pictures?", "no"}));
  const pallax::FtpParams p = server.params();
  const pallax::LineList profileLines = pallax::ComposeServerProfile(
      {p.host, std::to_string(p.port), p.user, p.password, p.directory, "FREE", "admin-pw", "NOSSL", "pallax bench"},
      "Pallax bench server", pallax::BuildProfileCipher());
  if (!profileLines.Save(profile).ok()) {
    std::fprintf(stderr, "cannot write the profile\n");
    return 1;
  }
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  std::printf("%d mods (throttle %ld bytes/s per data connection, pre-download %s) published in %.1f s\n", o.mods,
              o.throttle, o.preload ? "on" : "off",
              std::chrono::duration<double>(SteadyClock::now() - setUpStart).count());
  std::fflush(stdout);

  int rc = 0;
  auto folderSummary = [&](const char* name) {
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (fs::directory_iterator it(data / name, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code sizeEc;
      if (!it->is_regular_file(sizeEc)) continue;
      ++files;
      bytes += it->file_size(sizeEc);
    }
    return std::to_string(files) + " files in " + name + " (" + std::to_string(bytes / 1024) + " KB)";
  };
  const std::int64_t startNs = NowNs();
  std::vector<StallSample> samples;
  std::map<std::string, Worst> perPhase;
  std::vector<std::string> order;
  std::map<std::string, double> phaseSeconds;
  {
    pallax::AppContext ctx;
    pallax::ui::WindowSet windows(ctx);
    windows.profilePath = profile;
    QStringList boxes;
    windows.frontEnd.SetBoxHandler([&](pallax::ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
    auto& form = *windows.MainForm;
    auto& view = *windows.catalogueView;
    QString lastShown;
    QObject::connect(&view, &pallax::ui::CatalogueView::detailsShown, [&](const QString& id) { lastShown = id; });

    Watchdog watchdog(o.stacks);
    LatenessTimer timer(startNs);
    timer.Start();
    auto phase = [&](const char* name, const std::function<void()>& act, const std::function<bool()>& done) {
      if (rc != 0) return;
      gPhase = name;
      const auto start = SteadyClock::now();
      act();
      if (!WaitUntil(done, o.timeoutSeconds)) {
        std::fprintf(stderr, "phase %s did not end within %d s (Label7: \"%s\")\n", name, o.timeoutSeconds,
                     form.Label7->text().toUtf8().constData());
        rc = 1;
      }
      phaseSeconds[name] += std::chrono::duration<double>(SteadyClock::now() - start).count();
    };

    // The show runs the start-up from the event loop, as the program's main does.
    phase(
        "start-up", [&] { QTimer::singleShot(0, &form, [&] { form.show(); }); },
        [&] {
          return form.Label7->text().startsWith("Database is up to date") && form.isEnabled() && !view.DetailsLoading();
        });

    const QString category = QString::fromStdString(CategoryName(kInstallCategory));
    phase(
        "category",
        [&] {
          const int index = form.RadioGroup1->Items().indexOf(category);
          if (index < 0) {
            std::fprintf(stderr, "no category \"%s\"\n", category.toUtf8().constData());
            rc = 1;
            return;
          }
          form.RadioGroup1->SetItemIndex(index);
        },
        [&] {
          return rc != 0 || (form.RadioGroup1->SelectedText() == category && form.CheckListBox1->count() > 0 &&
                             !view.DetailsLoading());
        });

    // A mod below the ones that are installed, so its details are not loaded yet.
    const int detailsRow = o.install;
    phase(
        "details",
        [&] {
          lastShown.clear();
          form.CheckListBox1->setCurrentRow(detailsRow);
        },
        [&] { return !lastShown.isEmpty() && !view.DetailsLoading(); });

    std::vector<QString> installed;
    for (int row = 0; row < o.install && row < form.CheckListBox1->count(); ++row)
      installed.push_back(form.CheckListBox1->item(row)->text());
    auto queued = [&] { return ctx.state.DownloadQueue.size() + ctx.state.CopyQueue.size(); };
    for (int row = 0; row < o.install && rc == 0; ++row) {
      phase(
          "check", [&] { form.CheckListBox1->item(row)->setCheckState(Qt::Checked); },
          [&] { return queued() == static_cast<std::size_t>(row + 1) && !view.DetailsLoading(); });
    }

    const QString finished = "Installing finished ! Let's Play";
    phase(
        "install", [&] { form.Button3->click(); }, [&] { return boxes.contains(finished); });

    phase(
        "scan", [] {},
        [&] {
          if (CountFiles(data / "INF_ACTIVE") != static_cast<std::size_t>(o.install)) return false;
          if (form.CheckListBox1->count() < o.install) return false;
          for (int row = 0; row < o.install; ++row) {
            const QListWidgetItem* item = form.CheckListBox1->item(row);
            if (item->text() != installed[static_cast<std::size_t>(row)] || item->checkState() != Qt::Checked)
              return false;
          }
          return true;
        });

    timer.Stop();
    gPhase = "closing";
    perPhase = timer.perPhase();
    order = timer.phaseOrder();
    samples = watchdog.Samples();
    if (rc != 0) {
      std::fprintf(stderr, "message boxes shown:\n");
      for (const QString& b : boxes) std::fprintf(stderr, "  %s\n", b.toUtf8().constData());
    }
    ctx.RequestStop();
    if (!windows.catalogueHost.workers().WaitAllFor(std::chrono::seconds(10))) {
      std::fputs("bench_window_lateness: a worker was still running at the end\n", stderr);
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }

  // Per phase: duration, worst lateness, late ticks, and the program's frames
  // the stalls were sampled in.
  std::printf("\n%-10s %8s %10s %8s %10s %14s %12s %14s\n", "phase", "time (s)", "worst (ms)", "at (s)", "its cpu (ms)",
              "ticks > 50 ms", "cpu > 50 ms", "most cpu (ms)");
  Worst overall;
  std::string overallPhase;
  for (const std::string& name : order) {
    if (name == "set-up") continue;
    const Worst& w = perPhase[name];
    std::printf("%-10s %8.2f %10.1f %8.2f %12.1f %7d of %-5d %12d %14.1f\n", name.c_str(), phaseSeconds[name],
                w.latenessNs / 1e6, w.atNs / 1e9, w.busyNs / 1e6, w.lateTicks, w.ticks, w.busyTicks, w.maxBusyNs / 1e6);
    if (w.latenessNs > overall.latenessNs) {
      overall = w;
      overallPhase = name;
    }
  }
  std::printf("fetched: %s, %s\n", folderSummary("IMG").c_str(), folderSummary("ZIP").c_str());
  std::printf("worst lateness overall: %.1f ms in phase %s at %.2f s%s; the user-interface thread ran %.1f ms of it\n",
              overall.latenessNs / 1e6, overallPhase.c_str(), overall.atNs / 1e9,
              overall.latenessNs > kStallNs ? " (over 50 ms)" : "", overall.busyNs / 1e6);
  std::printf(
      "(its cpu: the user-interface thread's processor time between the worst tick and the one before;\n"
      " cpu > 50 ms: gaps in which it ran 50 ms or more; most cpu: its longest such run)\n");

  if (!samples.empty()) {
    // The innermost frames of the program's own code (namespace pallax) name
    // what was running; the sample of the worst stall is printed in full.
    std::map<std::string, std::map<std::string, int>> where;  // phase -> frames -> samples
    for (const StallSample& s : samples) {
      std::string key;
      int ours = 0;
      for (const std::string& f : s.frames) {
        if (f.find("pallax::") == std::string::npos) continue;
        key += (ours ? " < " : "") + f;
        if (++ours == 3) break;
      }
      if (key.empty()) key = s.frames.empty() ? "(no stack)" : "(outside the program: " + s.frames.front() + ")";
      ++where[s.phase][key];
    }
    std::printf("\nstalls of %lld ms or more, sampled every %lld ms (%zu samples):\n",
                static_cast<long long>(gSampleAfterNs / 1'000'000), static_cast<long long>(gSampleAfterNs / 1'000'000),
                samples.size());
    for (const auto& [name, keys] : where) {
      std::vector<std::pair<int, std::string>> sorted;
      for (const auto& [key, n] : keys) sorted.emplace_back(n, key);
      std::sort(sorted.rbegin(), sorted.rend());
      std::printf("  %s:\n", name.c_str());
      for (const auto& [n, key] : sorted) std::printf("    %3d x %s\n", n, key.c_str());
    }
    bool sampled = false;
    for (const StallSample& s : samples) {
      if (s.stallStartNs != overall.stallStartNs) continue;
      std::printf("\nthe worst stall after %.0f ms (phase %s):\n", s.stalledNs / 1e6, s.phase);
      for (const std::string& f : s.frames) std::printf("    %s\n", f.c_str());
      sampled = true;
      break;
    }
    if (!sampled) std::printf("\nno sample of the worst stall (the watchdog thread did not run in it either)\n");
  }
  curl_global_cleanup();
  return rc;
}
