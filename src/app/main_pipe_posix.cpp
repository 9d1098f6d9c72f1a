// kanaro-pipe: the same conversion for scripts, from standard input to the
// output path or, when no argument names one, to standard output.
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/converter_app.h"
#include "app/messages.h"
#include "app/run_conversion.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/utf8_arguments.h"
#include "settings/converter_settings.h"

int main(int argc, char** argv) {
  // A file-size limit makes a write fail, and the run reports it, rather
  // than ending the program in the middle of it.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const std::vector<std::string> arguments = kanaro::platform::posix::argumentsFromUtf8(argc, argv);
    // The platform must know where the output goes before the run parses
    // the arguments for itself.
    kanaro::ConverterSettings scratch;
    kanaro::app::parseCommandLine(arguments, scratch);
    kanaro::platform::posix::PipePlatform platform(!scratch.outputPathGiven);
    kanaro::app::ConverterApp app(platform, arguments);
    app.InitInstance();
    return app.exitStatus();
  } catch (const std::bad_alloc&) {
    const std::string_view message = kanaro::app::messages::kOutOfMemory;
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    return kanaro::app::kEndedEarly;
  }
}
