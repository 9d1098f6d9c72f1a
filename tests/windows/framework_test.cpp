/*
 * Checks the application and dialog framework: whether a message loop follows InitInstance, which
 * exit code comes back, which application is current, what a missing dialog template gives, and
 * where a minimised window's icon goes. The loop tests post the quit message before the loop
 * starts, so the loop ends by itself and hands back the posted code.
 */
#include "platform/win32/framework.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/win32/completion_dialog.h"

namespace kanaro::platform::win32 {
namespace {

// Records the framework's calls.
class RecordingApp : public WinApp {
 public:
  // `goOn` is what InitInstance returns; with true it also queues the quit with code 7, or the
  // loop would never end.
  explicit RecordingApp(bool goOn) : goOn_(goOn) {}
  bool InitInstance() override {
    calls.push_back("InitInstance");
    if (goOn_) PostQuitMessage(7);
    return goOn_;
  }
  int Run() override {
    calls.push_back("Run");
    return WinApp::Run();
  }
  std::vector<std::string> calls;

 private:
  bool goOn_;
};

TEST(WinApp, InitInstanceThatReturnsFalseEndsWithoutAMessageLoop) {
  RecordingApp app(false);
  EXPECT_EQ(runWinApp(app), 0);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"InitInstance"}));
}

TEST(WinApp, InitInstanceThatReturnsTrueRunsTheLoopUntilQuit) {
  RecordingApp app(true);
  EXPECT_EQ(runWinApp(app), 7);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"InitInstance", "Run"}));
}

TEST(WinApp, ByDefaultInitInstanceGoesOnToTheMessageLoop) {
  WinApp app;
  PostQuitMessage(3);
  EXPECT_EQ(runWinApp(app), 3);
}

TEST(WinApp, TheCurrentApplicationIsTheOneThatExists) {
  EXPECT_EQ(WinApp::current(), nullptr);
  {
    // The block's end destroys the application, after which none is current.
    RecordingApp app(false);
    EXPECT_EQ(WinApp::current(), &app);
    EXPECT_EQ(app.instance(), GetModuleHandleW(nullptr));
    EXPECT_EQ(app.mainWindow(), nullptr);
  }
  EXPECT_EQ(WinApp::current(), nullptr);
}

TEST(Dialog, MissingTemplateCannotBeShown) {
  Dialog dialog(9999);
  EXPECT_EQ(dialog.templateId(), 9999);
  // -1 is also what the Windows modal dialog call returns when it cannot create the dialog.
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_EQ(dialog.window(), nullptr);
}

}  // namespace
}  // namespace kanaro::platform::win32

namespace kanaro::app::win32 {
namespace {

TEST(MinimisedIconPosition, CentresTruncatingTowardZero) {
  const struct {
    int clientWidth, clientHeight, iconWidth, iconHeight;
    LONG x, y;
  } kCases[] = {
      {32, 32, 32, 32, 0, 0},   {36, 20, 32, 32, 2, -5},  // (36 - 32 + 1) / 2 = 2; (20 - 32 + 1) / 2 = -5.5 → -5
      {37, 38, 32, 32, 3, 3},                             // 6 / 2 and 7 / 2
      {0, 0, 32, 32, -15, -15},                           // -31 / 2 = -15.5 → -15
      {160, 28, 16, 16, 72, 6}, {31, 31, 32, 32, 0, 0},   // 0 / 2
      {30, 29, 32, 32, 0, -1},                            // -1 / 2 → 0; -2 / 2 → -1
  };
  for (const auto& c : kCases) {
    // Each coordinate is (client - icon + 1) / 2 with integer division. Halving by a right shift
    // would round down instead, giving -6 rather than -5 for -11.
    const POINT at = minimisedIconPosition(c.clientWidth, c.clientHeight, c.iconWidth, c.iconHeight);
    EXPECT_EQ(at.x, c.x) << c.clientWidth << " x " << c.clientHeight;
    EXPECT_EQ(at.y, c.y) << c.clientWidth << " x " << c.clientHeight;
  }
}

}  // namespace
}  // namespace kanaro::app::win32
