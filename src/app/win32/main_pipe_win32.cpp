// kanaro-pipe.exe: the same conversion for scripts, from standard input to
// the output path or, when no argument names one, to standard output.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/converter_app.h"
#include "app/messages.h"
#include "app/run_conversion.h"
#include "app/usage.h"
#include "platform/win32/framework.h"
#include "platform/win32/win32_platform.h"
#include "settings/converter_settings.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments0(argv, argv + argc);
  if (const auto info = kanaro::app::infoRequest(arguments0)) {
    const std::string text = kanaro::app::infoText(*info, "kanaro-pipe");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  try {
    const std::vector<std::string> arguments(argv, argv + argc);
    // The platform must know where the output goes before the run parses
    // the arguments for itself.
    kanaro::ConverterSettings scratch;
    kanaro::app::parseCommandLine(arguments, scratch);
    kanaro::platform::win32::Win32PipePlatform platform(!scratch.outputPathGiven);
    kanaro::app::ConverterApp app(platform, arguments);
    kanaro::platform::win32::runWinApp(app);
    return app.exitStatus();
  } catch (const std::bad_alloc&) {
    kanaro::platform::win32::Win32PipePlatform(true).showMessage(kanaro::app::messages::kOutOfMemory);
    return kanaro::app::kEndedEarly;
  }
}
