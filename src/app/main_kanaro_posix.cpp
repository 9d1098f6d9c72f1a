// kanaro on POSIX: converts the desktop clipboard's text into the output file.
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "app/converter_app.h"
#include "app/messages.h"
#include "app/run_conversion.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/utf8_arguments.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail, and the run reports it, rather
  // than ending the program in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
  kanaro::platform::posix::PosixPlatform platform(kanaro::app::messages::kCompleted);
  try {
    const std::vector<std::string> arguments = kanaro::platform::posix::argumentsFromUtf8(argc, argv);
    kanaro::app::ConverterApp app(platform, arguments);
    app.InitInstance();
    return app.exitStatus();
  } catch (const std::bad_alloc&) {
    platform.showMessage(kanaro::app::messages::kOutOfMemory);
    return kanaro::app::kEndedEarly;
  }
}
