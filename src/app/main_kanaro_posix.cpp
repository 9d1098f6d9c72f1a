// kanaro on POSIX: converts the desktop clipboard's text into the output file.
#include <string>
#include <vector>

#include "app/converter_app.h"
#include "app/messages.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/utf8_arguments.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = kanaro::platform::posix::argumentsFromUtf8(argc, argv);
  kanaro::platform::posix::PosixPlatform platform(kanaro::app::messages::kCompleted);
  kanaro::app::ConverterApp app(platform, arguments);
  app.InitInstance();
  return app.exitStatus();
}
