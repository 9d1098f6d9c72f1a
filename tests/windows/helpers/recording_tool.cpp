// A stand-in for the hand-off tools Txt2Clip.exe and tclip.exe (built
// once under each name): records what it was given into the folder that
// KANARO_RECORD_DIR names, as NAME.argc (the number of arguments),
// NAME.arg1, NAME.arg2, … (each argument's bytes as a narrow main gets
// them), NAME.file (the bytes of the file that the first argument names,
// when it names one) and, for tclip.exe, NAME.stdin (all of standard
// input, read in binary mode), and NAME.encoding (KANARO_TEXT_ENCODING, when
// it is set). Exits with KANARO_RECORD_EXIT, else 0, after
// KANARO_RECORD_SLEEP milliseconds when that is set.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string recordPath(const char* folder, const std::string& what) {
  return std::string(folder) + "\\" + KANARO_TOOL_NAME + "." + what;
}

void writeFile(const std::string& path, const std::string& bytes) {
  if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
}

std::string readAll(std::FILE* in) {
  std::string bytes;
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, count);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = std::getenv("KANARO_RECORD_DIR");
  if (folder == nullptr) return 3;
  writeFile(recordPath(folder, "argc"), std::to_string(argc - 1));
  if (const char* encoding = std::getenv("KANARO_TEXT_ENCODING")) writeFile(recordPath(folder, "encoding"), encoding);
  for (int i = 1; i < argc; ++i) writeFile(recordPath(folder, "arg" + std::to_string(i)), argv[i]);
  if (argc > 1) {
    if (std::FILE* in = std::fopen(argv[1], "rb")) {
      writeFile(recordPath(folder, "file"), readAll(in));
      std::fclose(in);
    }
  }
#if KANARO_TOOL_READS_INPUT
  _setmode(_fileno(stdin), _O_BINARY);
  writeFile(recordPath(folder, "stdin"), readAll(stdin));
#endif
  if (const char* sleep = std::getenv("KANARO_RECORD_SLEEP")) Sleep(static_cast<DWORD>(std::atoi(sleep)));
  const char* status = std::getenv("KANARO_RECORD_EXIT");
  return status != nullptr ? std::atoi(status) : 0;
}
