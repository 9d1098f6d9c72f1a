// The application object: constructing it performs the whole run, and
// InitInstance then shows the completion dialog.
#pragma once

#include <string>
#include <vector>

#include "app/app_frame.h"
#include "platform/platform.h"

namespace kanaro::app {

class ConverterApp : public AppFrame {
 public:
  // Runs the conversion for `arguments` (program name first).
  ConverterApp(platform::Platform& platform, const std::vector<std::string>& arguments);
  virtual ~ConverterApp() = default;

  // Shows the completion dialog, after every run, and returns false: the
  // program ends when the dialog is closed.
  bool InitInstance() override;

  int exitStatus() const { return exitStatus_; }

 private:
  platform::Platform& platform_;
  int exitStatus_;
};

}  // namespace kanaro::app
