/*
 * Does the work in the constructor's initialiser list, so the exit status is fixed before the
 * dialog shows; the platform must outlive the object.
 */
#include "app/converter_app.h"

#include "app/run_conversion.h"

namespace kanaro::app {

ConverterApp::ConverterApp(platform::Platform& platform, const std::vector<std::string>& arguments)
    : platform_(platform), exitStatus_(runConversion(platform, arguments)) {}

bool ConverterApp::InitInstance() {
  platform_.showCompletionDialog();
  return false;
}

}  // namespace kanaro::app
