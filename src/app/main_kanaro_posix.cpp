// kanaro on POSIX: converts the desktop clipboard's text into the output file.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/converter_app.h"
#include "app/messages.h"
#include "app/run_conversion.h"
#include "app/usage.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/utf8_arguments.h"

int main(int argc, char** argv) {
  const std::vector<std::string> given(argv, argv + argc);
  if (const auto info = kanaro::app::infoRequest(given)) {
    const std::string text = kanaro::app::infoText(*info, "kanaro");
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // A file-size limit makes a write fail, and the run reports it, rather
  // than ending the program in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
  kanaro::platform::posix::PosixPlatform platform(kanaro::app::messages::kCompleted);
  try {
    // Under '8' the text options stay UTF-8, as the text is.
    const std::vector<std::string> arguments =
        kanaro::app::utf8TextOn(given) ? given : kanaro::platform::posix::argumentsFromUtf8(argc, argv);
    kanaro::app::ConverterApp app(platform, arguments);
    app.InitInstance();
    return app.exitStatus();
  } catch (const std::bad_alloc&) {
    platform.showMessage(kanaro::app::messages::kOutOfMemory);
    return kanaro::app::kEndedEarly;
  }
}
