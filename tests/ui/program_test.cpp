// The pallax program itself, started as a user starts it, on an X display of
// its own (Xvfb) against the road fixture's server: what the window titles
// say and how closing the main window ends the program.
//
// The program finds its server profile next to itself, so each test runs a
// copy of the binary from a folder that holds the fixture's profile.
#include <QTest>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "support/road_fixture.h"
#include "support/x_display.h"

using namespace pallax;
using namespace pallax::test;

namespace {

// A program folder with a copy of the binary and the fixture's profile.
fs::path ProgramFolder(RoadFixture& road) {
  const fs::path folder = road.tmp() / "program";
  fs::create_directories(folder);
  fs::copy_file(PALLAX_BINARY, folder / "pallax", fs::copy_options::overwrite_existing);
  fs::copy_file(road.profile(), folder / "default.zcf", fs::copy_options::overwrite_existing);
  return folder;
}

std::map<std::string, std::string> ProgramEnvironment(const XDisplay& display, RoadFixture& road) {
  return {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"}, {"XDG_DATA_HOME", road.xdg().string()}};
}

template <class Pred>
bool WaitFor(Pred pred, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 25) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return pred();
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

QString Joined(const std::vector<std::string>& list) {
  QStringList out;
  for (const auto& s : list) out << QString::fromStdString(s);
  return out.join(" | ");
}

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT
 private slots:
  // The titles are the windows' own: nothing is appended to them.
  void windowTitlesAreExactlyTheirOwn() {
    XDisplay display;
    QVERIFY2(display.ok(), "Xvfb could not be started");
    RoadFixture road;
    const fs::path folder = ProgramFolder(road);
    ChildProcess program({(folder / "pallax").string()}, ProgramEnvironment(display, road),
                         (road.tmp() / "program.log").string());
    QVERIFY(program.pid() > 0);

    // The server profile's nickname becomes the main window's title.
    std::vector<std::string> titles;
    const bool seen = WaitFor(
        [&] {
          titles = display.WindowTitlesOf(program.pid());
          return Contains(titles, "Road Test Server") && Contains(titles, "Log");
        },
        30000);
    QVERIFY2(seen, qPrintable(Joined(titles)));
    for (const auto& title : titles) {
      QVERIFY2(title.find("Pallax 2") == std::string::npos, title.c_str());
    }

    QVERIFY(display.CloseWindow(program.pid(), "Road Test Server"));
    QVERIFY(program.WaitForExit(30000));
    QCOMPARE(program.exitCode(), 0);
  }

  // Closing the main window while the database update downloads a large
  // archive from a slow server ends the program at once: the download is
  // abandoned (the archive never arrives), no worker is left running, and the
  // local mod list stays the old one for the next start to compare again.
  void closingDuringASlowDownloadEndsTheProgram() {
    XDisplay display;
    QVERIFY2(display.ok(), "Xvfb could not be started");
    FtpTestServer::Options slow;
    slow.throttle = 20000;  // bytes per second: the archive below takes half a minute
    RoadFixture road(slow);
    std::string archive(600000, '\0');
    std::mt19937 random(7);
    for (char& c : archive) c = static_cast<char>(random());
    road.PublishPlain(archive);  // incompressible: the zip is as large
    const fs::path folder = ProgramFolder(road);
    const fs::path output = road.tmp() / "program.log";
    ChildProcess program({(folder / "pallax").string()}, ProgramEnvironment(display, road), output.string());
    QVERIFY(program.pid() > 0);

    // The update's pre-download of mod 1 is under way.
    const fs::path zipFolder = road.dataDir() / "ZIP";
    auto downloading = [&] {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(zipFolder, ec)) {
        if (entry.path().filename().string().rfind(".1.zip.part", 0) == 0) return true;
      }
      return false;
    };
    QVERIFY2(WaitFor(downloading, 60000), pallax::test::ReadFileBytes(output).c_str());
    const std::string localListBefore = pallax::test::ReadFileBytes(road.dataDir() / "Modlist_Local.txt");
    QVERIFY(display.CloseWindow(program.pid(), "Road Test Server"));

    // A guard against a program that never ends, not a time limit.
    QVERIFY(program.WaitForExit(120000));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!fs::exists(zipFolder / "1.zip"));
    QVERIFY(!downloading());
    const std::string log = pallax::test::ReadFileBytes(output);
    QVERIFY2(log.find("still running") == std::string::npos, log.c_str());
    QCOMPARE(pallax::test::ReadFileBytes(road.dataDir() / "Modlist_Local.txt"), localListBefore);
  }
};

QTEST_MAIN(ProgramTest)
#include "program_test.moc"
