// kanaro.exe: converts the Windows clipboard's text into the output file,
// then shows the completion dialog. A narrow main gets the arguments as
// the C runtime splits the command line, in the ANSI code page (932 on a
// Japanese system): the bytes the conversion takes.
#include <new>
#include <string>
#include <vector>

#include "app/converter_app.h"
#include "app/messages.h"
#include "app/run_conversion.h"
#include "app/usage.h"
#include "app/win32/kanaro_platform.h"
#include "platform/win32/framework.h"

int main(int argc, char** argv) {
  kanaro::app::win32::KanaroPlatform platform;
  // --help and --version are shown in a message box; there is no run.
  if (const auto info = kanaro::app::infoRequest(std::vector<std::string>(argv, argv + argc))) {
    platform.showMessage(kanaro::app::infoText(*info, "kanaro"));
    return 0;
  }
  try {
    const std::vector<std::string> arguments(argv, argv + argc);
    // Constructing the application object performs the whole run; the
    // framework's entry point then calls its InitInstance.
    kanaro::app::ConverterApp app(platform, arguments);
    kanaro::platform::win32::runWinApp(app);
    return app.exitStatus();
  } catch (const std::bad_alloc&) {
    platform.showMessage(kanaro::app::messages::kOutOfMemory);
    return kanaro::app::kEndedEarly;
  }
}
